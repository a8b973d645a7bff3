// kvnport's work: a classic listing in, our program out, with the report of
// every change, or a refusal with the line and the reason.
#pragma once
#include <string>

#include "port/program.h"

namespace kvn::port {

struct PortResult {
  bool ok = false;
  std::string program;  // the ported text, lines ended as the input's were
  PortReport report;
  ReadError read_error;  // set when the input was no listing at all
  bool read_failed = false;
};

PortResult port_listing(const std::string& bytes, const PortOptions& options);

}  // namespace kvn::port
