// The system's print queues: listed through the print service's library
// (CUPS), offered as printers of the system profile, and given finished
// documents. A build without the library, or a machine where the service
// does not answer, has no queues.
#include "print/queues.h"

#include <windows.h>

#include <strings.h>

#include <cstring>
#include <mutex>

#ifdef KOLV_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace plat::print {
namespace {

#ifdef KOLV_HAVE_CUPS
std::vector<std::string> cups_queues() {
  std::vector<std::string> out;
  cups_dest_t* dests = nullptr;
  cupsSetServer(nullptr);  // the server as the environment names it now
  int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i)
    if (dests[i].name && !dests[i].instance) out.push_back(dests[i].name);
  cupsFreeDests(n, dests);
  return out;
}

bool cups_submit(const std::string& queue, const std::string& file, const std::string& title, std::string* error) {
  int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, queue.c_str(), file.c_str(), title.c_str(), 0, nullptr);
  if (job > 0) return true;
  if (error) *error = cupsLastErrorString() ? cupsLastErrorString() : "the print service refused the job";
  return false;
}
#endif

QueueService& service() {
#ifdef KOLV_HAVE_CUPS
  static QueueService s{cups_queues, cups_submit};
#else
  static QueueService s{[] { return std::vector<std::string>{}; },
                        [](const std::string&, const std::string&, const std::string&, std::string* error) {
                          if (error) *error = "this build has no print service";
                          return false;
                        }};
#endif
  return s;
}

// A queue name that can stand as a key of the profile as it is.
bool usable_name(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  for (unsigned char c : name)
    if (c < 0x21 || c == '=' || c == ';' || c == '[' || c == ']' || c == ',' || c == '"' || c >= 0x7F) return false;
  return true;
}

}  // namespace

QueueService& queue_service() { return service(); }

void offer_system_queues() {
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  for (const std::string& q : service().list()) {
    if (!usable_name(q)) continue;
    char have[8];
    // a printer of that name already listed is left as it is
    if (GetProfileStringA("devices", q.c_str(), "", have, sizeof have) > 0) continue;
    WriteProfileStringA("devices", q.c_str(), (std::string(kQueueDriver) + "," + kQueuePort + q).c_str());
  }
}

std::string queue_of_port(const std::string& port) {
  size_t n = std::strlen(kQueuePort);
  if (port.size() <= n || strncasecmp(port.c_str(), kQueuePort, n) != 0) return {};
  return port.substr(n);
}

}  // namespace plat::print
