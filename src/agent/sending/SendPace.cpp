#include "agent/sending/SendPace.h"

namespace parcelo {

std::chrono::milliseconds SendPace::waitBefore(TimePoint now)
{
    using std::chrono::milliseconds;
    if (m_perWindow <= 0)
        return milliseconds(0);
    while (!m_recent.empty() && m_recent.front() + m_window <= now)
        m_recent.pop_front();
    if (static_cast<int>(m_recent.size()) < m_perWindow)
        return milliseconds(0);
    // Rounded up: a wait cut short would find the window still full.
    return std::chrono::ceil<milliseconds>(m_recent.front() + m_window - now);
}

void SendPace::handedOver(TimePoint now)
{
    if (m_perWindow > 0)
        m_recent.push_back(now);
}

}  // namespace parcelo
