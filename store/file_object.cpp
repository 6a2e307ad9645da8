/*
 * Implements FileObject: a host file with its own plain-text position, a buffer of deciphered
 * bytes, and cached host position and length. Reads fill the buffer through HostRead, which seeks
 * the host only when host_position_ differs and deciphers at the position read from. Writes
 * encipher a copy, write it, patch the overlapping part of the object's own buffer with the plain
 * bytes, then call DropOthers. A process-wide list of open objects, guarded by its mutex, lets
 * DropOthers make every other object with the same file id forget its buffer and length. Forget
 * (length -1, buffer count 0) is how cached state is dropped after a failure or a change.
 */
#include "store/file_object.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace inicrypt {
namespace {

// The open file objects of this process, so that a change made through one
// reaches the buffers of the others on the same file, and the mutex that
// guards the list. Never destroyed: file objects still close while the
// process exits.
std::vector<FileObject*>& OpenObjects() {
  static auto* objects = new std::vector<FileObject*>;
  return *objects;
}
std::mutex& OpenObjectsMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

Status Closed() { return Status::Error("file store: the file is closed"); }

Status NotReadable() { return Status::Error("file store: the file is not open for reading"); }

Status OutOfRange(int64_t position) {
  return Status::Error("file store: position " + std::to_string(position) +
                       " is outside 0.." + std::to_string(kMaxFilePosition));
}

}  // namespace

// A destructor cannot report Close's status, so it is discarded.
FileObject::~FileObject() { (void)Close(); }

Status FileObject::Open(std::string_view path, FileAccess access, FileShare share,
                        FileCreation creation) {
  // A second Open on an open object fails without touching the file it holds.
  if (file_) return Status::Error("file store: already open");
  Status status = GetHost().OpenFile(path, access, share, creation, &file_);
  // A success that returns no file becomes an error, so whenever Open succeeds file_ is set.
  if (!status.ok() || !file_) {
    file_.reset();
    return status.ok() ? Status::Error("file store: the host gave no file") : status;
  }
  // DropOthers compares this id to find the other objects on the same file.
  id_ = file_->Id();
  // kRead and kReadWrite allow reading; a write-only object fails Read and Peek.
  readable_ = access != FileAccess::kWrite;
  position_ = 0;
  host_position_ = 0;
  // Clears any buffer and length left over from an earlier open of this object.
  Forget();
  {
    std::lock_guard guard(OpenObjectsMutex());
    OpenObjects().push_back(this);
  }
  // Emptying an existing file changes what the others see.
  if (creation == FileCreation::kCreateAlways) DropOthers();
  return status;
}

Status FileObject::Close() {
  if (!file_) return Status::Ok();
  {
    std::lock_guard guard(OpenObjectsMutex());
    // The object leaves the list before the host close, so DropOthers never reaches an object that
    // is closing, including one closed by its destructor.
    std::erase(OpenObjects(), this);
  }
  Status status = file_->Close();
  file_.reset();
  // The buffer memory is freed; the first Fill after a new Open allocates it again.
  buffer_.reset();
  Forget();
  return status;
}

Status FileObject::Sync() { return file_ ? file_->Sync() : Closed(); }

Status FileObject::Move(int64_t offset, SeekOrigin origin) {
  if (!file_) return Closed();
  int64_t base = 0;
  // With kStart the base stays 0. With kEnd, GetLength may seek the host to the end. For example,
  // offset -10 on a 100-byte file gives 90.
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) {
    if (Status status = GetLength(&base); !status.ok()) return status;
  }
  const int64_t target = base + offset;
  // A target out of range fails and leaves position_ as it was.
  if (target < 0 || target > kMaxFilePosition) return OutOfRange(target);
  position_ = target;
  return Status::Ok();
}

// Seeking to the end both measures the file and leaves the host there, so host_position_ records
// it. A failed seek makes the host position unknown, so the next HostSeek seeks again.
Status FileObject::LearnLength(int64_t* length) {
  if (!file_) return Closed();
  if (length_ < 0) {
    int64_t end = 0;
    Status status = file_->Seek(0, SeekOrigin::kEnd, &end);
    if (!status.ok()) {
      host_position_ = -1;
      return status;
    }
    host_position_ = end;
    length_ = end;
  }
  *length = length_;
  return Status::Ok();
}

Status FileObject::SetLength(int64_t length) {
  if (!file_) return Closed();
  if (length < 0 || length > kMaxFilePosition) return OutOfRange(length);
  // The host sets the end at its own position, so it must first be at length.
  if (Status status = HostSeek(length); !status.ok()) return status;
  if (Status status = file_->SetEnd(); !status.ok()) {
    // After a failed SetEnd the host length is unknown, so this object's buffer and length go as
    // well as the others'.
    Forget();
    DropOthers();
    return status;
  }
  position_ = length;
  length_ = length;
  // Buffered bytes past the new end are cut off. For example, start 100, 50 bytes and length 120
  // keep 20. A buffer starting at or past the end keeps none.
  const int64_t buffer_end = buffer_start_ + static_cast<int64_t>(buffer_count_);
  if (buffer_end > length) {
    buffer_count_ = buffer_start_ < length ? static_cast<size_t>(length - buffer_start_) : 0;
  }
  DropOthers();
  return Status::Ok();
}

Status FileObject::Read(void* buffer, size_t count, size_t* got) {
  *got = 0;
  if (!file_) return Closed();
  if (!readable_) return NotReadable();
  // Clamps count so the read stops at kMaxFilePosition. Move keeps position_ at most that, so the
  // difference is not negative.
  count = std::min(count, static_cast<size_t>(kMaxFilePosition - position_));
  auto* out = static_cast<uint8_t*>(buffer);
  const int64_t start = position_;
  size_t done = 0;
  while (done < count) {
    std::span<const uint8_t> held;
    const size_t rest = count - done;
    // A read of at least a buffer's size, with nothing buffered at the position, goes straight
    // from the host into the caller's memory and leaves the buffer as it was.
    if (rest >= kReadBufferSize && Available() == 0) {
      // A large read skips the buffer.
      size_t n = 0;
      Status status = HostRead(position_, out + done, rest, &n);
      if (!status.ok()) {
        // A failure restores the starting position and reports got 0, even if earlier pieces were
        // already copied.
        position_ = start;
        return status;
      }
      done += n;
      position_ += static_cast<int64_t>(n);
      // HostRead keeps reading until count or the end of the file, so one direct read finishes the
      // call.
      break;
    }
    // Peek(1) gives what is buffered or refills once; an empty view means the end of the file.
    if (Status status = Peek(1, &held); !status.ok()) {
      position_ = start;
      return status;
    }
    if (held.empty()) break;
    const size_t n = std::min(held.size(), rest);
    std::memcpy(out + done, held.data(), n);
    done += n;
    position_ += static_cast<int64_t>(n);
  }
  *got = done;
  return Status::Ok();
}

Status FileObject::Write(const void* bytes, size_t count) {
  if (!file_) return Closed();
  // Writing zero bytes changes nothing and skips DropOthers.
  if (count == 0) return Status::Ok();
  if (count > static_cast<size_t>(kMaxFilePosition - position_)) {
    // The position in the message adds at most INT32_MAX to the current one.
    return OutOfRange(position_ + static_cast<int64_t>(std::min<size_t>(count, INT32_MAX)));
  }
  const auto* plain = static_cast<const uint8_t*>(bytes);
  const uint8_t* data = plain;
  std::unique_ptr<uint8_t[]> copy;
  // The caller's bytes stay plain: a copy is enciphered at position_, the plain-text position
  // where it lands.
  if (Transforms()) {
    copy = std::make_unique_for_overwrite<uint8_t[]>(count);
    std::memcpy(copy.get(), plain, count);
    Transform(position_, copy.get(), count);
    data = copy.get();
  }
  if (Status status = HostSeek(position_); !status.ok()) return status;
  if (Status status = file_->Write(data, count); !status.ok()) {
    // Part of it may have landed: nothing cached can be trusted.
    host_position_ = -1;
    Forget();
    DropOthers();
    return status;
  }
  host_position_ += static_cast<int64_t>(count);
  // The own buffer holds deciphered text, so it receives the plain bytes.
  UpdateBuffer(position_, plain, count);
  position_ += static_cast<int64_t>(count);
  // An unknown length stays unknown; a known one grows when the write ends past it.
  if (length_ >= 0) length_ = std::max(length_, position_);
  DropOthers();
  return Status::Ok();
}

// Refills only when fewer than min_count bytes are buffered and the buffered run does not already
// reach the known length or kMaxFilePosition.
Status FileObject::PeekOrFill(size_t min_count, std::span<const uint8_t>* bytes) {
  *bytes = {};
  if (!file_) return Closed();
  if (!readable_) return NotReadable();
  size_t have = Available();
  const int64_t held_end = position_ + static_cast<int64_t>(have);
  const bool file_ends =
      held_end >= kMaxFilePosition || (length_ >= 0 && held_end >= length_);
  if (have < min_count && !file_ends) {
    if (Status status = Fill(); !status.ok()) return status;
    have = Available();
  }
  if (have > 0) *bytes = {buffer_.get() + (position_ - buffer_start_), have};
  return Status::Ok();
}

Status FileObject::HostSeek(int64_t position) {
  // An unknown host position (-1) never equals a valid position, so it always leads to a real
  // seek.
  if (host_position_ == position) return Status::Ok();
  int64_t at = 0;
  Status status = file_->Seek(position, SeekOrigin::kStart, &at);
  host_position_ = status.ok() ? at : -1;
  return status;
}

Status FileObject::HostRead(int64_t position, uint8_t* bytes, size_t count, size_t* got) {
  *got = 0;
  if (Status status = HostSeek(position); !status.ok()) return status;
  size_t done = 0;
  while (done < count) {
    size_t n = 0;
    if (Status status = file_->Read(bytes + done, count - done, &n); !status.ok()) {
      host_position_ = -1;
      return status;
    }
    // A read of zero bytes is the end of the file; what was read so far is kept.
    if (n == 0) break;
    done += n;
    host_position_ += static_cast<int64_t>(n);
  }
  // Deciphers only the bytes actually read, at their plain-text position.
  if (done > 0) Transform(position, bytes, done);
  *got = done;
  return Status::Ok();
}

// Refills the buffer from the position on.
Status FileObject::Fill() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kReadBufferSize);
  // The buffer always restarts at the position, so a refill discards the bytes buffered before it.
  buffer_start_ = position_;
  buffer_count_ = 0;
  int64_t want = std::min<int64_t>(kReadBufferSize, kMaxFilePosition - position_);
  // A known length caps the read; at or past it, want is at most 0 and the buffer stays empty.
  if (length_ >= 0) want = std::min(want, length_ - position_);
  if (want <= 0) return Status::Ok();
  size_t got = 0;
  if (Status status = HostRead(position_, buffer_.get(), static_cast<size_t>(want), &got);
      !status.ok()) {
    return status;
  }
  buffer_count_ = got;
  // A short read proves where the file ends. For example, position 1000, want 65536 and got 200
  // give length 1200. Getting 0 bytes leaves the length as it was.
  if (got > 0 && got < static_cast<size_t>(want)) length_ = position_ + static_cast<int64_t>(got);
  return Status::Ok();
}

// Drops what this object holds of the file's content and length.
void FileObject::Forget() {
  buffer_count_ = 0;
  length_ = -1;
}

void FileObject::DropOthers() const {
  std::lock_guard guard(OpenObjectsMutex());
  for (FileObject* other : OpenObjects()) {
    // Only objects with the same id are dropped; objects on other files keep their buffers.
    if (other != this && other->id_ == id_) other->Forget();
  }
}

void FileObject::UpdateBuffer(int64_t position, const uint8_t* bytes, size_t count) {
  // Copies only where the written range overlaps the buffered range. For example, buffer 0..100
  // and a write at 90 of 20 bytes copy 10 bytes to buffer offset 90. With no buffered bytes, from
  // >= to and nothing is copied.
  const int64_t from = std::max(position, buffer_start_);
  const int64_t to = std::min(position + static_cast<int64_t>(count),
                              buffer_start_ + static_cast<int64_t>(buffer_count_));
  if (from >= to) return;
  std::memcpy(buffer_.get() + (from - buffer_start_), bytes + (from - position),
              static_cast<size_t>(to - from));
}

EncryptedFile::EncryptedFile(std::string_view password, int32_t prefix_length) {
  // store::Open builds this object only when the password is non-empty.
  cipher_.SetPassword(password, prefix_length);
}

void EncryptedFile::Transform(int64_t position, uint8_t* bytes, size_t count) const {
  cipher_.TransformAt(position, bytes, count);
}

}  // namespace inicrypt
