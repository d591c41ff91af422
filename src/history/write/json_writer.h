// The --json report: the class's students, their figures per bound, their
// flags and the class line, as one JSON document (RFC 8259) for programs.
// Stage: write; includes base, read, model, class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "history/base/group_index.h"
#include "history/class/students.h"
#include "history/model/model.h"

namespace history {

/// The parents' addresses of a roster's pupils, by the pupil's name: each
/// student's "parent_email" (null for a student not in it).
using ParentEmails = NameMap<std::string>;

/// Writes `report` over `groups` (in the model's order, which the students'
/// group indices name) as one JSON document and a newline. Each group's
/// tests go in too where the groups hold them (with --player).
void writeJson(std::FILE* out, const GroupView& groups, const ClassReport& report,
               const ParentEmails* parents = nullptr);
void writeJson(std::FILE* out, const std::vector<Group>& groups, const ClassReport& report,
               const ParentEmails* parents = nullptr);

/// Writes the class that `request` asks for of `groups` as writeJson does.
/// Where its students are all those made, in the order made
/// (keepsOrderMade), each is written as soon as it is made, so that the
/// memory needed does not grow with the class.
void writeClassJson(std::FILE* out, const GroupView& groups, const ClassRequest& request,
                    const ParentEmails* parents = nullptr);

}  // namespace history
