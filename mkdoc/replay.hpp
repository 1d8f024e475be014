// The text as it is read, kept so that it can be read again from its
// first byte: a file by its name is read again; standard input is kept,
// its first bytes in memory and the rest in a temporary file of its own,
// until it passes the most that is kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mkdoc {

class Replay {
  public:
    // `fd` is the text, read from where it is now; `kept` the bytes kept in
    // memory, `most` the most kept in all.
    Replay(int fd, std::size_t kept, std::int64_t most);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // The next bytes of the text; empty at its end. False when it cannot
    // be read, errno then says why.
    bool Read(std::string_view& bytes);
    // The first bytes read, up to the `kept` given: read on until there are
    // that many, or the text has ended.
    bool Fill();
    const std::string& Start() const { return start_; }
    bool Ended() const { return ended_; }

    // Each piece of the whole text, from its first byte, to `take` until it
    // returns false; the rest is read on as it goes. False when the text is
    // too long to read again, or cannot be read (errno set).
    bool Again(const std::function<bool(std::string_view)>& take);

  private:
    bool Keep(std::string_view bytes);
    int fd_;
    std::size_t kept_;
    std::int64_t most_;
    std::int64_t begin_ = -1;  // where a file that can be read again starts
    std::string start_;
    std::FILE* rest_ = nullptr;  // what standard input gave past the start
    std::int64_t read_ = 0;
    bool whole_ = true;  // everything read is kept
    bool ended_ = false;
    std::vector<char> buffer_;
};

}  // namespace mkdoc
