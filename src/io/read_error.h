// Why a file was refused, and the byte offset of the field at fault: what
// every reader of outside data reports, and what the tool shows.
//
// How a reader refuses its input. The model, tree and sequence readers all
// work the same way: the step that finds the fault records why and where in
// the reader's ReadErrorSlot and returns false (or null); every step above
// it returns at once, passing the failure up unchanged, and the reader's
// entry point hands the recorded reason on as its outcome. The first reason
// recorded is the one reported, so a step that fails because one below it
// failed may name a wider reason, kept only when the step below gave none.
// Running out of memory is the one failure that arrives as an exception
// (std::bad_alloc from the standard library); each entry point catches it.
//
// Returned rather than thrown, because:
// - the library promises no exceptions at its interface (core/boundary.h),
//   and the tree reader calls the host's progress callback in the middle of
//   a load, from which the host may call back into the reader's own
//   interface steps (ReadRecord, ReadRecordItem, ReadAttachment): a refusal
//   thrown there would have to cross the host's frames, while a return
//   passes through any frame;
// - on the model load path (BM_LoadModel) a refusal is as cheap either way:
//   each field is checked against the bytes left whichever way the failure
//   then travels, and a checked return is one more predicted branch where
//   the step is not inlined into its caller;
// - a reader's outcome on failure is explicit at every step: what it has
//   built by then is exactly what the steps before the failing one built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace Tavora {

struct ReadError {
    std::string what;
    std::uint64_t offset = 0;
};

// The first reason a read gave for refusing its input.
class ReadErrorSlot {
public:
    // Records what and offset unless a reason is already there; always
    // false, so that a step can end with `return errors.Fail(...)`.
    bool Fail(std::string what, std::uint64_t offset) {
        if (!error_) error_ = ReadError{std::move(what), offset};
        return false;
    }
    void Reset() { error_.reset(); }
    const std::optional<ReadError>& Error() const { return error_; }

private:
    std::optional<ReadError> error_;
};

// The messages readers share. A field of count bytes that the input cannot
// hold, with left bytes left:
inline std::string ShortFieldMessage(const std::string& what, std::uint64_t count, std::uint64_t left) {
    return what + " needs " + std::to_string(count) + " bytes, " + std::to_string(left) + " are left";
}
// count records of at least recordSize bytes each that cannot follow.
inline std::string NoRoomMessage(std::uint64_t count, const char* records, std::uint64_t recordSize,
                                 std::uint64_t left) {
    return std::to_string(count) + " " + records + " of at least " + std::to_string(recordSize) +
           " bytes cannot fit in the " + std::to_string(left) + " bytes left";
}
// A run of count bytes, named what, that cannot follow.
inline std::string NoRoomForBytesMessage(const std::string& what, std::uint64_t count, std::uint64_t left) {
    return what + " of " + std::to_string(count) + " bytes cannot fit in the " + std::to_string(left) +
           " bytes left";
}

}  // namespace Tavora
