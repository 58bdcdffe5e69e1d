// Runs a fuzz target's entry point on files, without libFuzzer: every seed and every input that
// once broke the target is fed again by the ordinary test build. Arguments are files or folders
// (each file of a folder, in name order). A file that crashes the target fails the test the way
// it failed under the fuzzer.

#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static int runFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so reading past the end is seen by the sanitizers too.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    return 0;
}

int main(int argc, char** argv) {
    int files = 0;
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::vector<fs::path> paths;
        if (fs::is_directory(arg)) {
            for (const auto& e : fs::directory_iterator(arg))
                if (e.is_regular_file() && e.path().filename().string().front() != '.')
                    paths.push_back(e.path());
            std::sort(paths.begin(), paths.end());
        } else if (fs::exists(arg)) {
            paths.push_back(arg);
        } else {
            std::printf("%s: none yet\n", argv[i]); // no regression inputs for this target yet
        }
        for (const auto& p : paths) {
            failures += runFile(p);
            ++files;
        }
    }
    std::printf("%d inputs replayed\n", files);
    if (files == 0) {
        std::fprintf(stderr, "nothing to replay\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
