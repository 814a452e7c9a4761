#include "test/test_print.h"

#include <fstream>
#include <iterator>
#include <mutex>

#include "print/queues.h"

namespace plat::test {
namespace {

std::mutex m;
std::vector<std::string> offered;
bool accepting = true;
std::vector<QueuedJob> jobs;
print::QueueService real = print::queue_service();

std::vector<std::string> list() {
  std::lock_guard<std::mutex> g(m);
  return offered;
}

bool submit(const std::string& queue, const std::string& file, const std::string& title, std::string* error) {
  std::ifstream f(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  std::lock_guard<std::mutex> g(m);
  if (!accepting) {
    if (error) *error = "refused by the stand-in";
    return false;
  }
  jobs.push_back({queue, title, bytes});
  return true;
}

}  // namespace

void fake_print_service(std::vector<std::string> queues, bool accept) {
  {
    std::lock_guard<std::mutex> g(m);
    offered = std::move(queues);
    accepting = accept;
    jobs.clear();
  }
  print::queue_service() = print::QueueService{list, submit};
}

std::vector<QueuedJob> queued_jobs() {
  std::lock_guard<std::mutex> g(m);
  return jobs;
}

void real_print_service() { print::queue_service() = real; }

}  // namespace plat::test
