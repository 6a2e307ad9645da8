// The writers' locks a process holds, by the identity of the file (or
// folder) locked: the system's lock is taken once per file, and the holders
// in this process that share it are counted; the last one gives it back.
// Native is what holds the system's lock: a descriptor, a handle.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/status.h"
#include "base/text.h"
#include "host/host.h"
#include "host/lock_handle.h"

namespace inicrypt {

template <typename Native>
class HeldLocks {
 public:
  using Release = void (*)(Native);
  // The host's error for an operation on the lock of path, with its reason.
  using Error = Status (*)(std::string_view operation, std::string_view path,
                           std::string_view reason);

  HeldLocks(Release release, Error error) : release_(release), error_(error) {}

  // Hands out one more holder of id's lock, shown as path. For the first
  // holder take(&native) acquires the system's lock; when it fails, nothing
  // is held and its status is the answer.
  template <typename Take>
  Status Hold(std::string_view path, FileId id, Take take, std::unique_ptr<HostFile>* held) {
    held->reset();
    std::lock_guard lock(mutex_);
    auto [entry, first] = held_.try_emplace({id.device, id.inode});
    if (first) {
      if (Status s = take(&entry->second.native); !s.ok()) {
        held_.erase(entry);
        return s;
      }
    }
    ++entry->second.holders;
    *held = std::make_unique<Holder>(this, path, id);
    return Status::Ok();
  }

 private:
  struct Entry {
    Native native{};
    int holders = 0;
  };

  // One holder; only Close and Id do anything.
  class Holder final : public LockHandle {
   public:
    Holder(HeldLocks* locks, std::string_view path, FileId id) : locks_(locks), path_(path), id_(id) {}
    ~Holder() override {
      if (held_) locks_->Drop(id_);
    }
    Status Close() override {
      if (!held_) return locks_->error_("unlock", path_, "the lock is released");
      held_ = false;
      locks_->Drop(id_);
      return Status::Ok();
    }
    FileId Id() const override { return id_; }

   private:
    Status Refuse(std::string_view operation) const override {
      return locks_->error_(operation, path_, "a lock holds no file open");
    }
    HeldLocks* locks_;
    Text path_;
    FileId id_;
    bool held_ = true;
  };

  void Drop(FileId id) {
    std::lock_guard lock(mutex_);
    auto entry = held_.find({id.device, id.inode});
    if (entry != held_.end() && --entry->second.holders == 0) {
      release_(entry->second.native);
      held_.erase(entry);
    }
  }

  Release release_;
  Error error_;
  std::mutex mutex_;
  std::map<std::pair<uint64_t, uint64_t>, Entry> held_;
};

}  // namespace inicrypt
