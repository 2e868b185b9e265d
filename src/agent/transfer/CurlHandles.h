#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QList>

#include <memory>

// The one place that owns libcurl's handles. Everything else in the project
// reaches libcurl through these owners and FtpSession.
namespace parcelo::curl_handle {

// libcurl's process-wide state, set up once before the first handle is made
// and kept until the process ends.
void InitOnce();

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// One transfer handle. It keeps its connection between requests, so a session
// logs in once; dropping it ends the session (QUIT, or the SSH disconnect).
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// A new handle, or an empty owner when libcurl has no memory for one.
[[nodiscard]] Easy MakeEasy();

struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// A list of texts for the options that take one (quote commands). It must
// outlive the request it is given to.
class StringList {
public:
    StringList() = default;
    explicit StringList(const QList<QByteArray>& items)
    {
        for (const QByteArray& item : items)
            append(item);
    }

    // False when libcurl has no memory for the item.
    bool append(const QByteArray& item)
    {
        curl_slist* grown = curl_slist_append(m_list.get(), item.constData());
        if (!grown)
            return false;
        (void)m_list.release();
        m_list.reset(grown);
        return true;
    }
    [[nodiscard]] curl_slist* get() const { return m_list.get(); }

private:
    std::unique_ptr<curl_slist, ListFree> m_list;
};

}  // namespace parcelo::curl_handle
