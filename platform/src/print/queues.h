// The system's print queues (see queues.cpp).
#pragma once
#include <string>
#include <vector>

namespace plat::print {

// A queue is a printer of [devices] "NAME=cups,CUPS:NAME".
constexpr const char* kQueueDriver = "cups";
constexpr const char* kQueuePort = "CUPS:";

struct QueueService {
  std::vector<std::string> (*list)();  // the queues the service offers now
  // Gives a finished PDF file to a queue; false (with the service's reason) when refused.
  bool (*submit)(const std::string& queue, const std::string& file, const std::string& title, std::string* error);
};

// The service in use; tests put a stand-in in its place.
QueueService& queue_service();

// Adds each queue of the service that [devices] does not name yet.
void offer_system_queues();

// The queue a port names ("CUPS:NAME"), or empty.
std::string queue_of_port(const std::string& port);

}  // namespace plat::print
