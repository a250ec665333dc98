// A byte stream: what the item tree and the sequencer read and write their
// files through. The library opens streams on files and memory blocks; a host
// may implement the interface itself and pass its own stream to the load and
// save operations that take one.
#ifndef TAVORA_DATA_STREAM_H
#define TAVORA_DATA_STREAM_H

#include <stdint.h>

#include "config.h"

namespace Tavora {

// Positions and sizes are 64-bit byte counts. Close ends the stream's life:
// the object must not be used afterwards.
class TAVORA_INTERFACE IDataStream {
public:
    // Writes count elements of size bytes; returns the elements written.
    virtual int Write(const void* buffer, int size, int count) = 0;
    // Reads up to count elements of size bytes; returns the elements read
    // (a trailing partial element is not counted).
    virtual int Read(void* buffer, int size, int count) = 0;
    // origin 0: from the start, 1: from the current position, other values
    // as the implementation documents. False leaves the position unchanged.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
    // The size in bytes; the position is unchanged afterwards.
    virtual int64_t GetSize() = 0;
    // The path the stream was opened with, or an empty string.
    virtual const char* GetName() = 0;
    // Closes and destroys the stream.
    virtual void Close() = 0;
    // Closes and destroys the stream and deletes its file; false (the stream
    // stays open) for a stream that has no file of its own to delete.
    virtual bool CloseAndDelete() = 0;

protected:
    ~IDataStream() {}
};

}  // namespace Tavora

#endif
