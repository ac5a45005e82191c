// The register's memory on disk: what a run leaves, the next run finds.
#include "emulator/state_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "tests/emulator/register_session.hpp"

namespace zirok::emulator {
namespace {

class SavedState : public testing::RegisterSession {};

TEST_F(SavedState, RoundTripsAWorkingRegisterMidReceipt) {
    openSale("Иванова");
    ASSERT_EQ(error(0x12, {"30", "3", utf8ToCp866("Склад №2")}), 0);
    ASSERT_EQ(addItem("Tea", "1/3", "30.000000", 1, 4, "0.050"), 0);
    ASSERT_EQ(error(0x57, {"1008", "0", " ", "buyer@example.ru"}), 0);
    ASSERT_EQ(error(0x47, {"1", "5.00", "", "1", "TXN-42", ""}), 0);
    model.state().pictures[3] = Picture{8, 2, std::string("\x81\x00", 2)};
    model.state().logo = std::string("BM\0\x01 x", 6);
    model.state().marking.keysDue = true;
    const std::string saved = serializeState(model.state());

    testing::RegisterDriver next;
    next.hostNow = hostNow;
    parseState(saved, next.model.state());
    EXPECT_EQ(serializeState(next.model.state()), saved);

    // The next run carries on where this one stopped: after a power cycle
    // the day is started again and the open receipt is finished.
    EXPECT_EQ(next.status().fatal, 0x40u);
    next.startDay();
    EXPECT_EQ(next.status().doc, 0x22u);
    EXPECT_EQ(next.model.state().document->payments.at(0).cashless[1], "TXN-42");
    EXPECT_EQ(next.error(0x47, {"0", "5.05", ""}), 0);
    const Answer closed = next.send(0x31, {"5"});
    ASSERT_EQ(closed.error, 0);
    EXPECT_EQ(std::stoul(closed.fields.at(0)), model.state().lastDocumentNumber() + 1);
    EXPECT_EQ(next.send(0x11, {"30", "3"}).fields.at(0), utf8ToCp866("Склад №2"));
}

// Where the drawings go is the running register's setting, made before its
// memory is loaded: a register that remembers a shift still draws.
TEST_F(SavedState, LoadingKeepsWhereTheDrawingsGo) {
    openSale();
    const std::string saved = serializeState(model.state());
    testing::RegisterDriver next;
    next.model.state().pictureFolder = PictureFolder{"/run/tape", "tape/", 7};
    parseState(saved, next.model.state());
    EXPECT_EQ(next.model.state().pictureFolder.path, "/run/tape");
    EXPECT_EQ(next.model.state().pictureFolder.shownAs, "tape/");
    EXPECT_EQ(next.model.state().pictureFolder.next, 7);
}

TEST_F(SavedState, SavesWholeAndRefusesAFileItCannotRead) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("zirok-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "register.state").string();

    RegisterState fresh;
    EXPECT_FALSE(loadState(fresh, path)) << "no file: a new register";
    openSale();
    saveState(model.state(), path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left behind";
    RegisterState loaded;
    ASSERT_TRUE(loadState(loaded, path));
    EXPECT_TRUE(loaded.shift.open);
    EXPECT_EQ(loaded.archive.size(), model.state().archive.size());

    for (const char* broken :
         {"", "something else 1\n", "zirok-emulator-state 1\nshift 1 x\n",
          "zirok-emulator-state 1\nitem - - 1\n", "zirok-emulator-state 1\ntable 99 0 -\n",
          "zirok-emulator-state 1\nstored 1 3 0 1 2 100 1 1 zz\n"}) {
        RegisterState target;
        EXPECT_THROW(parseState(broken, target), std::runtime_error) << broken;
    }
    std::filesystem::remove_all(folder);
}

// A file cut short or damaged on disk must never load as a register that
// forgot its documents; the files of the earlier layout still load.
TEST_F(SavedState, RefusesAFileCutShortOrDamaged) {
    openSale();
    ASSERT_EQ(addItem("Tea", "1", "30.00", 1, 0, "0"), 0);
    const std::string saved = serializeState(model.state());
    {
        RegisterState whole;
        ASSERT_NO_THROW(parseState(saved, whole));
    }
    for (std::size_t end = saved.find('\n'); end + 1 < saved.size();
         end = saved.find('\n', end + 1)) {
        RegisterState target;
        EXPECT_THROW(parseState(saved.substr(0, end + 1), target), std::runtime_error)
            << "cut after byte " << end;
    }
    std::string damaged = saved;
    damaged[damaged.size() / 2] ^= 0x01;
    RegisterState target;
    EXPECT_THROW(parseState(damaged, target), std::runtime_error);
    EXPECT_THROW(parseState(saved.substr(0, saved.size() - 1), target), std::runtime_error);
    EXPECT_THROW(parseState(saved + "shift 0 1 0\n", target), std::runtime_error);

    // The earlier layout has no end record: everything up to it is the file.
    std::string earlier = saved.substr(0, saved.rfind("end "));
    earlier.replace(0, earlier.find('\n'), "zirok-emulator-state 1");
    RegisterState loaded;
    ASSERT_NO_THROW(parseState(earlier, loaded));
    EXPECT_TRUE(loaded.shift.open);
    ASSERT_TRUE(loaded.document.has_value());
    EXPECT_EQ(loaded.document->items.size(), 1u);
}

}  // namespace
}  // namespace zirok::emulator
