// The checks every save to a path passes, whichever object saves: the test
// suite FileSaves (file_saves_test.cpp) is instantiated once for each saver
// of the engine, beside that saver's other tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace Tavora::Testing {

// An engine object holding one of two different contents (which: 0 or 1),
// ready to be saved. Each is used from one thread at a time.
class SaveSource {
public:
    virtual ~SaveSource() = default;
    // The object's own save to a path; true when it reported success.
    virtual bool SaveTo(const char* path) = 0;
    // The bytes such a save writes, as the object saves them to memory.
    virtual std::string Bytes() = 0;
};

struct FileSaver {
    const char* name;
    std::unique_ptr<SaveSource> (*make)(int which);
    friend void PrintTo(const FileSaver& saver, std::ostream* out) { *out << saver.name; }
};

class FileSaves : public ::testing::TestWithParam<FileSaver> {};

}  // namespace Tavora::Testing
