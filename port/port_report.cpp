#include "port/port_report.h"

namespace kvn::port {

void PortReport::add(long line, std::string r, std::string what, Certainty c) {
  changes_.push_back({line, std::move(r), std::move(what), c});
}

void PortReport::refuse(long line, std::string reason) { refusals_.push_back({line, std::move(reason)}); }

std::string PortReport::format(const Change& c) {
  return "line " + std::to_string(c.line) + ": " + c.rule + ": " + c.what +
         (c.certainty == Certainty::Safe ? " (safe)" : " (guess)");
}

std::string PortReport::format(const Refusal& r) {
  return "line " + std::to_string(r.line) + ": cannot port: " + r.reason;
}

}  // namespace kvn::port
