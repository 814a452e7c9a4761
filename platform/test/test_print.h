// The system's print service in tests: a stand-in that offers the queues a
// test names and keeps the documents it is given, in place of the real one.
#pragma once

#include <string>
#include <vector>

namespace plat::test {

struct QueuedJob {
  std::string queue, title;
  std::string pdf;  // the document's bytes as handed over
};

// The stand-in service: `queues` offered; each job kept, or refused when
// `accept` is false.
void fake_print_service(std::vector<std::string> queues, bool accept = true);
// The jobs the stand-in was given, oldest first.
std::vector<QueuedJob> queued_jobs();
// The system's own service again.
void real_print_service();

}  // namespace plat::test
