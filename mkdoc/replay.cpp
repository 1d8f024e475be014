/*
 * Reads a text in pieces from a descriptor and can hand the same bytes out again from the first
 * one. Read passes what it gets through Keep, which fills start_ and then, for input that cannot
 * be read by position, a temporary stream. Again uses pread on a regular file; otherwise it gives
 * start_, rest_ and the input not read yet, in that order. Pieces from Read point into buffer_, so
 * they hold only until the next Read or Again.
 */
#include "mkdoc/replay.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mkdoc {
namespace {

// How much of the text is read at a time.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

}  // namespace

Replay::Replay(int fd, std::size_t kept, std::int64_t most)
    : fd_(fd), kept_(kept), most_(most), buffer_(kReadSize) {
    // A regular file is repeated from its offset at this moment, not from zero. Other input leaves
    // begin_ at -1, which makes Keep store the bytes.
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        begin_ = lseek(fd, 0, SEEK_CUR);
    }
}

Replay::~Replay() {
    if (rest_ != nullptr) {
        std::fclose(rest_);
    }
}

bool Replay::Read(std::string_view& bytes) {
    for (;;) {
        ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n >= 0) {
            bytes = {buffer_.data(), static_cast<std::size_t>(n)};
            ended_ = n == 0;
            return Keep(bytes);
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Keeps what was read, as far as it can.
bool Replay::Keep(std::string_view bytes) {
    read_ += static_cast<std::int64_t>(bytes.size());
    // With kept_ at 100 and 90 bytes in start_, a piece of 30 gives room 10: 10 go to start_ and
    // 20 on to rest_.
    std::size_t room = kept_ - std::min(kept_, start_.size());
    start_ += bytes.substr(0, room);
    bytes.remove_prefix(std::min(room, bytes.size()));
    if (bytes.empty() || begin_ >= 0 || !whole_) {
        return true;
    }
    // Passing the limit is no read error: Read still succeeds, and Again returns false later.
    if (read_ > most_) {
        whole_ = false;
        return true;
    }
    if (rest_ == nullptr) {
        rest_ = std::tmpfile();
    }
    whole_ = rest_ != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), rest_) == bytes.size();
    return true;
}

bool Replay::Fill() {
    while (!ended_ && start_.size() < kept_) {
        std::string_view bytes;
        if (!Read(bytes)) {
            return false;
        }
    }
    return true;
}

bool Replay::Again(const std::function<bool(std::string_view)>& take) {
    if (begin_ >= 0) {  // the file, read again
        std::int64_t at = begin_;
        for (;;) {
            // pread leaves the descriptor's own offset alone, so a later Read goes on where the
            // last one stopped.
            ssize_t n = pread(fd_, buffer_.data(), buffer_.size(), at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            // The limit is tested after the read, so a text that ends just at most_ still counts
            // as whole.
            if (n == 0 || at - begin_ >= most_) {
                return n == 0;
            }
            at += n;
            if (!take({buffer_.data(), static_cast<std::size_t>(n)})) {
                return true;
            }
        }
    }
    if (!whole_) {
        return false;
    }
    if (!take(start_)) {
        return true;
    }
    if (rest_ != nullptr) {
        std::rewind(rest_);
        std::vector<char> piece(kReadSize);
        for (std::size_t n; (n = std::fread(piece.data(), 1, piece.size(), rest_)) > 0;) {
            if (!take({piece.data(), n})) {
                return true;
            }
        }
        // Back to the end, since Keep may append to rest_ in the loop below.
        std::fseek(rest_, 0, SEEK_END);
    }
    while (!ended_) {  // what was not read yet
        std::string_view bytes;
        if (!Read(bytes)) {
            return false;
        }
        // This Read may have passed most_, and then the piece was not kept.
        if (!whole_) {
            return false;
        }
        if (!bytes.empty() && !take(bytes)) {
            return true;
        }
    }
    return true;
}

}  // namespace mkdoc
