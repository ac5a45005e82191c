// Cost of one trace line through the loaded library, as the driver pays it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "logging/library/quillog.h"

namespace {

class LoadedQuillog {
  public:
    LoadedQuillog() {
        library_ = dlopen("libquillog.so", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        create = reinterpret_cast<QuillCreateLoggerFn>(dlsym(library_, "CreateLogger"));
        remove = reinterpret_cast<QuillDeleteLoggerFn>(dlsym(library_, "DeleteLogger"));
        add = reinterpret_cast<QuillAddLogInstanceFn>(dlsym(library_, "AddLogInstance"));
        open = reinterpret_cast<QuillOpenLoggerFn>(dlsym(library_, "OpenLogger"));
        write = reinterpret_cast<QuillWriteMessageFn>(dlsym(library_, "WriteMessage"));
    }
    ~LoadedQuillog() {
        if (library_) dlclose(library_);
    }
    bool usable() const { return create && remove && add && open && write; }

    QuillCreateLoggerFn create = nullptr;
    QuillDeleteLoggerFn remove = nullptr;
    QuillAddLogInstanceFn add = nullptr;
    QuillOpenLoggerFn open = nullptr;
    QuillWriteMessageFn write = nullptr;

  private:
    void* library_ = nullptr;
};

// A scratch folder with one open logger in it, removed at the end.
class BenchLogger {
  public:
    explicit BenchLogger(LoadedQuillog& q) : q_(q) {
        folder_ = (std::filesystem::temp_directory_path() / "quillog-bench-XXXXXX").string();
        if (!mkdtemp(folder_.data())) {
            folder_.clear();
            return;
        }
        logger_ = q_.create();
        q_.add(logger_, "bench", folder_.c_str());
        q_.open(logger_);
    }
    ~BenchLogger() {
        if (folder_.empty()) return;
        q_.remove(logger_);
        std::filesystem::remove_all(folder_);
    }
    bool ready() const { return !folder_.empty(); }
    QuillHandle handle() const { return logger_; }

  private:
    LoadedQuillog& q_;
    std::string folder_;
    QuillHandle logger_ = nullptr;
};

void writeLines(benchmark::State& state, const std::string& message) {
    LoadedQuillog q;
    if (!q.usable()) {
        state.SkipWithError("libquillog.so not found beside the benchmark");
        return;
    }
    BenchLogger logger(q);
    if (!logger.ready()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(q.write(logger.handle(), message.c_str(), 1));
    }
    state.SetItemsProcessed(state.iterations());
}

// A typical traffic line, and a long one such as a stored document dump.
void BM_WriteMessage(benchmark::State& state) {
    writeLines(state, state.range(0) == 0
                          ? "Send data: 02 1E 00 30 01 00 00 00 0D 35 2A"
                          : std::string(static_cast<std::size_t>(state.range(0)), 'A'));
}
BENCHMARK(BM_WriteMessage)->Arg(0)->Arg(1024);

// Windows-1251 text, which the file may hold in another encoding: an
// argument line of an item, and a long Russian text.
void BM_WriteCyrillicMessage(benchmark::State& state) {
    // "Description=Молоко 3,2% 1 л"
    const std::string item = "Description=\xCC\xEE\xEB\xEE\xEA\xEE 3,2% 1 \xEB";
    std::string message = item;
    while (message.size() < static_cast<std::size_t>(state.range(0))) message += item;
    writeLines(state, message.substr(0, std::max<std::size_t>(item.size(), state.range(0))));
}
BENCHMARK(BM_WriteCyrillicMessage)->Arg(0)->Arg(1024);

}  // namespace
