/*
 * Makes libcurl easy handles after setting up libcurl's global state once.
 */
#include "agent/transfer/CurlHandles.h"

namespace parcelo::curl_handle {

void InitOnce()
{
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

Easy MakeEasy()
{
    InitOnce();
    return Easy(curl_easy_init());
}

}  // namespace parcelo::curl_handle
