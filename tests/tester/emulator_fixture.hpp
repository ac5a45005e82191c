#pragma once
// A tester window against the real control objects, libzirok.so and
// zirok-emulator on a pseudo-terminal: a throw-away ZIROK_HOME with the
// printer configured on COM7, the register's tape, its control pipe and
// the window's device nodes checked as a user checks them.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.hpp"
#include "gui_fixture.hpp"
#include "tester/device_tree.hpp"
#include "tester/main_window.hpp"
#include "tester/progress_window.hpp"
#include "zirokctl_runner.hpp"

namespace zirok::tester::testing {

template <class T>
T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no control %s", name);
    return found;
}

class EmulatedRegister {
  public:
    // `codePage` is the device's CodePage setting: "1251", as registration
    // writes it, has the service object convert texts; "866" has it pass
    // them on as they come.
    explicit EmulatedRegister(const std::string& codePage = "1251") {
        setenv("XDG_STATE_HOME", (home_.path() + "/state").c_str(), 1);
        tape_ = home_.path() + "/tape.txt";
        control_ = home_.path() + "/control";
        const std::string bin = zirok::testing::binaryFolder();
        ok_ = zirokctl({"register", bin + "libzirok.so"}) &&
              zirokctl({"register", bin + "libopos-controls.so"}) &&
              importReg(
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\"
                  "FiscalPrinter\\Zirok]\n\"Port\"=\"COM7\"\n\"Autosearch\"=\"0\"\n"
                  "\"CodePage\"=\"" +
                  codePage + "\"\n");
        emulator_ = std::make_unique<zirok::testing::EmulatorProcess>(
            home_.portLink(7), std::vector<std::string>{"--tape", tape_, "--control", control_});
        ok_ = ok_ && emulator_->started();
    }

    bool ok() const { return ok_; }
    std::string home() const { return home_.path(); }

    bool zirokctl(const std::vector<std::string>& args, std::string* out = nullptr) {
        const auto run = zirok::testing::zirokctl(args);
        if (out) {
            out->clear();
            for (const std::string& line : run.lines) *out += line + "\n";
        }
        if (run.status != 0) qWarning("zirokctl: %s", run.errors.c_str());
        return run.status == 0;
    }

    bool importReg(const std::string& body) {
        const std::string reg = home_.path() + "/import.reg";
        std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n" << body;
        return zirokctl({"reg", "import", reg});
    }

    // What the register printed since the last call.
    QString newTape() {
        std::ifstream in(tape_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        const std::string fresh = all.substr(std::min(tapeSeen_, all.size()));
        tapeSeen_ = all.size();
        return QString::fromStdString(fresh);
    }

    void controlLine(const std::string& line) {
        const int fd = ::open(control_.c_str(), O_WRONLY);
        if (fd < 0) return;
        const std::string text = line + "\n";
        (void)!::write(fd, text.data(), text.size());
        ::close(fd);
    }

  private:
    zirok::testing::TempZirokHome home_;
    std::unique_ptr<zirok::testing::EmulatorProcess> emulator_;
    std::string tape_;
    std::string control_;
    std::size_t tapeSeen_ = 0;
    bool ok_ = false;
};

// Checks or unchecks a device node as the user does and waits for the
// sequence it starts to end.
inline bool setDeviceChecked(TPosProbeForm& form, const QString& deviceClass, bool checked) {
    auto* tree = child<QTreeWidget>(form, "TreeView");
    for (QTreeWidgetItem* node : nodesInOrder(*tree)) {
        if (isDeviceNode(node) && node->parent()->text(0) == deviceClass) {
            node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
            QTest::qWait(0);
            QCoreApplication::processEvents();
            return QTest::qWaitFor([&] { return !progressWindow() && form.isEnabled(); }, 30000);
        }
    }
    return false;
}

// The window at its designed size over an emulated register, with message
// boxes answered by script: what every page's tests start from.
class WindowOnRegister {
  public:
    explicit WindowOnRegister(const std::string& codePage = "1251") : reg(codePage) {
        form.resize(1019, 823);
        form.show();
    }
    ~WindowOnRegister() { form.close(); }

    // Connects the printer as a user does, then forgets the boxes and the
    // tape that connecting produced.
    bool connectPrinter() {
        if (!setDeviceChecked(form, QStringLiteral("FiscalPrinter"), true)) return false;
        reg.newTape();
        boxes.boxes.clear();
        return form.printerConnected();
    }

    // Clicks a button and expects it to be done when the click returns.
    void click(const char* name) {
        child<QPushButton>(form, name)->click();
        QVERIFY2(!progressWindow(), name);
    }

    EmulatedRegister reg;
    ScriptedBoxes boxes;
    TPosProbeForm form;
};

}  // namespace zirok::tester::testing
