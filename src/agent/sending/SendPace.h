#pragma once

#include <chrono>
#include <deque>

namespace parcelo {

// A provider's rate limit: at most `perWindow` messages handed to the server
// within any span of `window`. Pure bookkeeping on a steady clock's time points.
class SendPace {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `perWindow` 0 or less: no limit.
    explicit SendPace(int perWindow = 0, std::chrono::milliseconds window = std::chrono::minutes(1))
        : m_perWindow(perWindow), m_window(window)
    {
    }

    // How long to wait at `now` before the next message may go; 0 when it may go now.
    [[nodiscard]] std::chrono::milliseconds waitBefore(TimePoint now);
    // A message went to the server at `now`.
    void handedOver(TimePoint now);

    [[nodiscard]] int perWindow() const { return m_perWindow; }

private:
    int m_perWindow;
    std::chrono::milliseconds m_window;
    std::deque<TimePoint> m_recent;  // hand-overs within the last window, oldest first
};

}  // namespace parcelo
