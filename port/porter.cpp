/*
 * Turns the bytes of a listing into the ported text and a report of what was done. The rules work
 * in turn on one Program, so each sees the tokens as the rules before it left them. The first
 * refusal ends the run: the report still comes back, but the program text stays empty.
 */
#include "port/porter.h"

#include "port/rules.h"

namespace kvn::port {

namespace {

std::string extra_text(const ExtraLine& e) {
  // Origin 120 ends the line with "' from 120"; a negative origin other than -1 gets no marker.
  if (e.origin >= 0) return e.text + " " + kFromMarker + std::to_string(e.origin);
  if (e.origin == -1) return e.text + " " + kAddedMarker;
  return e.text;
}

std::string write_program(const Program& p, const char* eol) {
  std::string out;
  auto put = [&](const std::string& s) {
    for (char c : s) {
      if (c == '\n') out += eol;
      else out += c;
    }
    out += eol;
  };
  for (const auto* part : {&p.dims, &p.helpers, &p.defs})
    for (const auto& e : *part) put(extra_text(e));
  // A line no rule changed is copied from the original, so its own spacing survives.
  for (const auto& line : p.listing.lines) put(line.changed ? line.number_text + render(line.toks) : line.original);
  for (const auto& e : p.trailer) put(extra_text(e));
  return out;
}

}  // namespace

PortResult port_listing(const std::string& bytes, const PortOptions& options) {
  PortResult r;
  auto listing = parse_listing(bytes, r.read_error);
  if (!listing) {
    r.read_failed = true;
    return r;
  }
  Program p;
  p.listing = std::move(*listing);
  p.options = options;
  using Pass = void (*)(Program&);
  for (Pass pass : {fix_words_run_together, rename_keyword_variables, note_two_letter_names, rename_def_parameters, fix_arrays, hoist_def_fn, fix_for_next,
                    fix_small_traps}) {
    pass(p);
    if (p.report.refused()) break;
  }
  if (!p.report.refused() && options.classic_print) apply_classic_print(p);
  if (!p.report.refused()) split_long_lines(p);
  p.report.sort_by_line();
  r.report = p.report;
  r.ok = !p.report.refused();
  if (r.ok) r.program = write_program(p, bytes.find("\r\n") != std::string::npos ? "\r\n" : "\n");
  return r;
}

}  // namespace kvn::port
