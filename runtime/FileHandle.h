// An owned file descriptor: closed on destruction, movable, never copied.
#pragma once

#include <utility>

class TFileHandle {
public:
    TFileHandle() noexcept = default;
    explicit TFileHandle(int Fd) noexcept : FFd(Fd) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(TFileHandle&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TFileHandle& operator=(TFileHandle&& Other) noexcept {
        if (this != &Other) {
            Reset();
            FFd = std::exchange(Other.FFd, -1);
        }
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Fd() const noexcept { return FFd; }
    bool IsOpen() const noexcept { return FFd >= 0; }
    explicit operator bool() const noexcept { return IsOpen(); }
    void Reset() noexcept;
    // Gives the descriptor up to the caller, who closes it.
    int Release() noexcept { return std::exchange(FFd, -1); }

private:
    int FFd = -1;
};

// A handle of its own on what Handle refers to (close on exec); not open, with errno, when the
// process has no descriptor left.
TFileHandle DuplicateHandle(const TFileHandle& Handle) noexcept;
