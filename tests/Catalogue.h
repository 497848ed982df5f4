#pragma once
// A text catalogue ("messages.ini") written to a scratch folder and loaded
// for one test; it is dropped again when the object goes away.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/TestSupport.h"
#include "runtime/UMessages.h"

namespace testing_support {

class Catalogue {
public:
    explicit Catalogue(const std::string& text) {
        const std::string path = dir_ / "messages.ini";
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << text;
        MessagesStartup(path);
    }
    ~Catalogue() { MessagesShutdown(); }
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

private:
    ScratchDir dir_;
};

}  // namespace testing_support
