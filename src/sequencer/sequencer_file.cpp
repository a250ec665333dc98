// Loading and saving sequence files.
#include <memory>
#include <string>

#include "core/boundary.h"
#include "sequencer/sequence_input.h"
#include "sequencer/sequence_output.h"
#include "sequencer/sequence_reader.h"
#include "sequencer/sequencer_impl.h"
#include "storage/disk_file_system.h"
#include "storage/file_replacement.h"
#include "storage/mapped_file_system.h"

namespace Tavora {

namespace {

constexpr int kFileHeaderSize = 32;

struct FileSystemDeleter {
    void operator()(IFileSystem* fs) const { fs->Release(); }
};

// The tracks a load has read but not yet handed to the sequencer.
class LoadedTracks {
public:
    ~LoadedTracks() {
        for (Track* track : tracks_) track->Release();
    }
    // Takes the track, also when there is no room left to keep it.
    void Add(Track* track) {
        try {
            tracks_.push_back(track);
        } catch (...) {
            track->Release();
            throw;
        }
    }
    std::vector<Track*> Take() { return std::move(tracks_); }

private:
    std::vector<Track*> tracks_;
};

}  // namespace

bool Sequencer::LoadFromMemory(ITrack* anchor, const void* data, int size, ClipHook hook, void* user) {
    if (data == nullptr || size <= 0) return false;
    std::unique_ptr<MappedFileSystem, FileSystemDeleter> fs(MappedFileSystem::Create(nullptr));
    return fs && LoadAndClose(anchor, fs->OpenMemory(data, size), hook, user);
}

bool Sequencer::LoadFromFile(ITrack* anchor, const char* path, ClipHook hook, void* user) {
    if (path == nullptr) return false;
    std::unique_ptr<DiskFileSystem, FileSystemDeleter> fs(DiskFileSystem::Create(nullptr, false));
    return fs && LoadAndClose(anchor, fs->OpenForRead(path, true), hook, user);
}

bool Sequencer::LoadAndClose(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user) {
    if (stream == nullptr) return false;
    const bool loaded = LoadFromStream(anchor, stream, hook, user);
    stream->Close();
    return loaded;
}

// A version 1 file keeps raw bytes after the header; later versions keep the
// sequencer's attachment there, whose bytes replace those of an attachment
// the sequencer already has.
bool Sequencer::ReadExtraBlock(SequenceInput& in, std::uint32_t version, std::uint32_t extraSize) {
    if (extraSize == 0) return true;
    if (version == 1) {
        if (!in.CanHold(extraSize)) return false;
        legacy_.resize(extraSize);
        if (in.ReadBytes(legacy_.data(), extraSize)) return true;
        legacy_.clear();
        return false;
    }
    Attachment* read = ReadAttachmentRecord(in);
    if (read == nullptr) return false;
    if (attachment_ == nullptr) {
        SetAttachment(read);
    } else {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(read->GetSize()));
        read->CopyData(bytes.data());
        attachment_->SetData(bytes.data(), read->GetSize());
    }
    read->ReleaseAndDelete();
    return true;
}

// The version read from the header travels with the input to the record
// readers. All tracks of the file are read before any is handed over: a
// replace-mode load that fails leaves no tracks (and the header's length),
// a merge that fails, or brings no tracks, leaves the sequencer as it was.
bool Sequencer::LoadFromStream(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user) {
    return Guard(false, [&] { return ReadFile(anchor, stream, hook, user); });
}

bool Sequencer::ReadFile(ITrack* anchor, IDataStream* stream, ClipHook hook, void* user) {
    if (stream == nullptr) return false;
    SequenceInput in(stream, 0);
    SequenceHeader header;
    if (!ReadSequenceHeader(in, header) || header.magic != kSequenceMagic || header.version == 0 ||
        header.version > kSequenceVersion)
        return false;
    in.SetVersion(header.version);

    const bool merge = anchor != nullptr;
    if (!merge) {
        Clear();
        legacy_.clear();
        length_ = header.length;
        if (!ReadExtraBlock(in, header.version, header.extraSize)) return false;
    } else if (!in.Skip(header.extraSize)) {
        return false;
    }

    if (!in.CanHold(kMinTrackRecord * header.trackCount)) return false;
    LoadedTracks loaded;
    for (std::uint32_t i = 0; i < header.trackCount; ++i) {
        Track* track = ReadTrackRecord(in, hook, user);
        if (track == nullptr) return false;
        loaded.Add(track);
    }
    if (header.trackCount == 0) return true;

    std::uint32_t length = header.length;
    tracks_.reserve(tracks_.size() + header.trackCount);  // the hand-over below cannot fail then
    for (Track* track : loaded.Take()) {
        track->SetOwner(this);
        if (!merge) {
            tracks_.push_back(track);
        } else {
            const int at = IndexOf(anchor);
            tracks_.insert(at < 0 ? tracks_.end() : tracks_.begin() + at, track);
            anchor = track;
        }
        const std::int32_t end = track->GetEnd();
        if (end > 0 && static_cast<std::uint32_t>(end) > length) length = static_cast<std::uint32_t>(end);
    }
    // A merge keeps the sequence at least as long as what it now holds.
    length_ = length;
    if (merge && length_ < GetContentLength()) length_ = GetContentLength();
    if (tree_ != nullptr) SetTree(tree_);
    return true;
}

bool Sequencer::BeginWrite(IDataStream* stream, std::int64_t* start, std::int32_t* extraSize) {
    if (stream == nullptr || start == nullptr || extraSize == nullptr) return false;
    *start = stream->Tell();
    if (*start < 0 || !stream->Seek(kFileHeaderSize, 1)) return false;
    if (attachment_ != nullptr && !WriteAttachment(stream, attachment_)) return false;
    const std::int64_t size = stream->Tell() - (*start + kFileHeaderSize);
    if (size < 0 || size > INT32_MAX) return false;
    *extraSize = static_cast<std::int32_t>(size);
    return true;
}

bool Sequencer::EndWrite(IDataStream* stream, std::int32_t trackCount, std::int64_t* start,
                         std::int32_t* extraSize) {
    if (stream == nullptr || start == nullptr || extraSize == nullptr) return false;
    const std::int64_t end = stream->Tell();
    const std::int64_t dataLength = end - *start - kFileHeaderSize;
    if (dataLength < 0 || dataLength > UINT32_MAX || !stream->Seek(*start, 0)) return false;
    const std::uint32_t words[8] = {kSequenceMagic,
                                    kSequenceVersion,
                                    static_cast<std::uint32_t>(dataLength),
                                    GetDuration(),
                                    static_cast<std::uint32_t>(trackCount),
                                    static_cast<std::uint32_t>(*extraSize),
                                    0,
                                    0};
    for (std::uint32_t w : words)
        if (!WriteU32(stream, w)) return false;
    return stream->Seek(end, 0);
}

bool Sequencer::SaveToStream(IDataStream* stream, ITrack* only, ClipHook hook, void* user) {
    return Guard(false, [&] { return WriteFile(stream, only, hook, user); });
}

bool Sequencer::WriteFile(IDataStream* stream, ITrack* only, ClipHook hook, void* user) {
    std::int64_t start = 0;
    std::int32_t extraSize = 0;
    if (!BeginWrite(stream, &start, &extraSize)) return false;
    std::int32_t count = 0;
    if (only != nullptr) {
        if (!only->Write(stream, nullptr, nullptr)) return false;
        count = 1;
    } else {
        for (ITrack* track : tracks_) {
            if (!track->Write(stream, hook, user)) return false;
            ++count;
        }
    }
    return EndWrite(stream, count, &start, &extraSize);
}

// Written to a file of its own beside the target, which replaces the target
// only when complete: a save that fails part-way, or a target the caller may
// not write, leaves the previous file as it was.
bool Sequencer::SaveToFile(const char* path, ITrack* only, ClipHook hook, void* user) {
    return Guard(false, [&] {
        FileReplacement file(path);
        return file.Stream() != nullptr && SaveToStream(file.Stream(), only, hook, user) && file.Commit();
    });
}

}  // namespace Tavora
