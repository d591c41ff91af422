#include "history/model/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "history/base/byte_record.h"
#include "history/base/group_index.h"
#include "history/base/threads.h"

namespace history {
namespace {

constexpr std::string_view Magic = "plinkor-history state\n";
constexpr std::uint32_t Format = 2;  // 2: the groups in ranges, the sum of each MB summed
constexpr std::uint64_t SumKey0 = 0x73756d206f662061U;
constexpr std::uint64_t SumKey1 = 0x2073746174652121U;

// What the state keeps of one file.
struct SavedFile {
  std::string name;
  FileReach reach;      // skippedBefore: every line skipped before goOnFrom
  FileOutcome counted;  // what its reading counted before goOnFrom, skipped lines aside
};

// The days FileReach::fromDay marks: the report's, and the first of its week.
enum MarkedDay : std::size_t { ReportDay, WeekStart };

struct SavedState {
  std::int64_t day = 0;  // the report's (the week counted ends there)
  std::uint64_t testsRead = 0;
  std::vector<SavedFile> files;
};

// A reading of the files, and what it reached of each.
struct Reading {
  std::vector<FileOutcome> files;
  std::vector<FileReach> reach;
  std::uint64_t testsRead = 0;
};

// Where each file's reading goes on from, and the groups of the files that
// grew (by groupKeyMark), of `keys` groups the files hold.
struct GoingOn {
  std::vector<FileStart> starts;
  std::vector<const SavedFile*> saved;  // the state's file of each file; null for a new one
  std::unordered_set<std::uint64_t> touched;
  std::size_t keys = 0;
  bool sameSizes = true;  // no file is new, and each has the size it had
};

// A week counted anew: each file's later tests, and where its marked days fall.
struct Recount {
  std::vector<FileOutcome> files;
  std::vector<FileReach> reach;
};

void putHashes(ByteWriter& out, const std::vector<std::uint64_t>& hashes) {
  out.put(static_cast<std::uint64_t>(hashes.size()));
  for (const std::uint64_t hash : hashes) {
    out.put(hash);
  }
}

std::vector<std::uint64_t> getHashes(ByteReader& in) {
  std::vector<std::uint64_t> hashes(in.count(sizeof(std::uint64_t)));
  std::generate(hashes.begin(), hashes.end(), [&in] { return in.get<std::uint64_t>(); });
  return hashes;
}

void putFile(ByteWriter& out, const SavedFile& file) {
  const FileReach& reach = file.reach;
  out.put(file.name);
  out.put(reach.device);
  out.put(reach.inode);
  out.put(reach.size);
  out.put(reach.goOnFrom);
  out.put(reach.whenBefore);
  out.put(reach.marks.first);
  out.put(reach.marks.last);
  out.put(reach.skippedBefore);
  out.put(reach.testsAfter);
  for (const std::optional<std::uint64_t>& from : reach.fromDay) {
    out.put(from.value_or(reach.goOnFrom));
  }
  putHashes(out, reach.keys);
  out.put(static_cast<std::uint64_t>(reach.names.size()));
  for (const std::string& name : reach.names) {
    out.put(name);
  }
  const FileOutcome& counted = file.counted;
  out.put(counted.outsideWindow);
  out.put(counted.copies);
  out.put(counted.later);
  out.put(static_cast<std::uint64_t>(counted.copiesAlsoIn.size()));
  for (const auto& [holder, tests] : counted.copiesAlsoIn) {
    out.put(holder);
    out.put(tests);
  }
}

SavedFile getFile(ByteReader& in) {
  SavedFile file;
  FileReach& reach = file.reach;
  file.name = in.text();
  reach.regular = true;
  reach.device = in.get<std::uint64_t>();
  reach.inode = in.get<std::uint64_t>();
  reach.size = in.get<std::uint64_t>();
  reach.goOnFrom = in.get<std::uint64_t>();
  reach.whenBefore = in.get<std::int64_t>();
  reach.marks.first = in.get<std::uint64_t>();
  reach.marks.last = in.get<std::uint64_t>();
  reach.skippedBefore = in.get<std::uint64_t>();
  in.get(reach.testsAfter);
  for (std::optional<std::uint64_t>& from : reach.fromDay) {
    from = in.get<std::uint64_t>();
    if (*from > reach.goOnFrom) {
      in.fail();
    }
    from = *from < reach.goOnFrom ? from : std::nullopt;
  }
  reach.keys = getHashes(in);
  reach.names.resize(in.count(sizeof(std::uint64_t)));
  for (std::string& name : reach.names) {
    name = in.text();
  }
  FileOutcome& counted = file.counted;
  counted.name = file.name;
  counted.read = true;
  counted.outsideWindow = in.get<std::uint64_t>();
  counted.copies = in.get<std::uint64_t>();
  counted.later = in.get<std::uint64_t>();
  counted.copiesAlsoIn.resize(in.count(2 * sizeof(std::uint64_t)));
  for (auto& [holder, tests] : counted.copiesAlsoIn) {
    holder = in.text();
    tests = in.get<std::uint64_t>();
  }
  if (reach.goOnFrom > reach.size) {
    in.fail();
  }
  return file;
}

}  // namespace

// Each MB summed apart, on threads, under its place, then the sums and the
// size: a district's 76 MB in 2.4 to 3.8 ms on 15 threads, where one sum of
// it all took 20 to 33.
std::uint64_t stateSum(std::string_view bytes, unsigned threads) {
  constexpr std::size_t Piece = std::size_t{1} << 20U;
  std::vector<std::uint64_t> sums(bytes.size() / Piece + 1);
  forEachPart(sums.size(), threads, [&](std::size_t piece) {
    std::string place;
    ByteWriter(place).put(static_cast<std::uint64_t>(piece));
    sums[piece] = sipHash(SumKey0, SumKey1, bytes.substr(piece * Piece, Piece), place);
  });
  std::string joined;
  ByteWriter out(joined);
  out.put(static_cast<std::uint64_t>(bytes.size()));
  for (const std::uint64_t sum : sums) {
    out.put(sum);
  }
  return sipHash(SumKey1, SumKey0, joined);
}

namespace {

// `sizeHint`: about how large it will be (a state it follows), so that its
// bytes are not copied as they grow.
std::string encode(const StateLabel& label, const SavedState& state, Model& model,
                   std::size_t sizeHint, unsigned threads) {
  constexpr std::size_t BytesOfAGroup = 256;  // about: a first run has no state to go by
  model.sortGroups(threads);
  std::string bytes;
  bytes.reserve(std::max(sizeHint + sizeHint / 8, model.groupCount() * BytesOfAGroup));
  bytes.append(Magic);
  ByteWriter out(bytes);
  out.put(Format);
  out.put(label.version);
  out.put(label.options);
  out.put(state.day);
  out.put(state.testsRead);
  out.put(static_cast<std::uint64_t>(state.files.size()));
  for (const SavedFile& file : state.files) {
    putFile(out, file);
  }
  model.save(out);
  out.put(stateSum(bytes, threads));
  return bytes;
}

// The state in `saved` up to its model, whose bytes `in` then reads (or,
// with `label`'s options empty, whatever options it has); nothing, with
// why, when it cannot be used.
std::optional<SavedState> decodeFiles(std::string_view saved, const StateLabel& label,
                                      std::string& why, ByteReader* rest = nullptr,
                                      unsigned threads = 1) {
  constexpr std::size_t SumBytes = sizeof(std::uint64_t);
  if (!saved.starts_with(Magic) || saved.size() < Magic.size() + SumBytes) {
    why = "it is no state of plinkor-history";
    return std::nullopt;
  }
  ByteReader sum(saved.substr(saved.size() - SumBytes));
  if (sum.get<std::uint64_t>() != stateSum(saved.substr(0, saved.size() - SumBytes), threads)) {
    why = "it is damaged";
    return std::nullopt;
  }
  ByteReader in(saved.substr(Magic.size(), saved.size() - Magic.size() - SumBytes));
  const auto format = in.get<std::uint32_t>();
  const std::string_view version = in.text();
  const std::string_view options = in.text();
  if (format != Format || version != label.version) {
    why = "it was made by another version of plinkor-history";
    return std::nullopt;
  }
  if (!label.options.empty() && options != label.options) {
    why = "it was made with other options, or for another day";
    return std::nullopt;
  }
  SavedState state;
  state.day = in.get<std::int64_t>();
  state.testsRead = in.get<std::uint64_t>();
  state.files.resize(in.count(64));
  std::generate(state.files.begin(), state.files.end(), [&in] { return getFile(in); });
  if (!in.ok()) {
    why = "it is damaged";
    return std::nullopt;
  }
  if (rest != nullptr) {
    *rest = in;
  }
  return state;
}

// The state in `saved`, its groups into `model`; nothing, with why, when it
// cannot be used.
std::optional<SavedState> decode(std::string_view saved, const StateLabel& label, Model& model,
                                 std::string& why, unsigned threads) {
  ByteReader in{std::string_view()};
  std::optional<SavedState> state = decodeFiles(saved, label, why, &in, threads);
  if (!state) {
    return std::nullopt;
  }
  model.load(in, threads);
  if (!in.ok() || !in.atEnd()) {
    why = "it is damaged";
    return std::nullopt;
  }
  return state;
}

// Whether `fd` is still the file the state read, with the same bytes
// before its boundary: its size now when it is, none when not.
std::optional<std::uint64_t> stillTheSame(int fd, const FileReach& saved) {
  struct stat info {};
  const bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    static_cast<std::uint64_t>(info.st_dev) == saved.device &&
                    static_cast<std::uint64_t>(info.st_ino) == saved.inode &&
                    static_cast<std::uint64_t>(info.st_size) >= saved.goOnFrom &&
                    marksOfBytes(fd, saved.goOnFrom) == saved.marks;
  return same ? std::optional(static_cast<std::uint64_t>(info.st_size)) : std::nullopt;
}

// The file `name`, open for reading while it lives; -1 when it cannot be.
struct OpenedFile {
  explicit OpenedFile(const std::string& name)
      : fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~OpenedFile() {
    if (fd >= 0) {
      close(fd);
    }
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  OpenedFile(OpenedFile&&) = delete;
  OpenedFile& operator=(OpenedFile&&) = delete;
  int fd;
};

// Whether `name` is a regular file that can be read: a reading that goes on
// needs every file to be one (a reading anew says what is wrong with any other).
bool readable(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(name.c_str(), R_OK) == 0;
}

// Which of the state's files each file is, in the order they were named,
// or none for a new one.
std::vector<const SavedFile*> matchSaved(const std::vector<std::string>& files,
                                         const SavedState& state) {
  std::vector<const SavedFile*> match(files.size());
  std::size_t next = 0;  // the state's next file
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (next < state.files.size() && files[file] == state.files[next].name) {
      match[file] = &state.files[next++];
    }
  }
  return match;
}

// Each file's size, where it is still the state's file with the same bytes
// before its boundary; a new file's is 0 where it can be read. Looked at on
// the threads: a district's 500 files in 2 ms on 15, where one took 15.5.
std::vector<std::optional<std::uint64_t>> sizesNow(const std::vector<std::string>& files,
                                                   const std::vector<const SavedFile*>& match,
                                                   unsigned threads) {
  std::vector<std::optional<std::uint64_t>> sizes(files.size());
  forEachPart(files.size(), threads, [&](std::size_t file) {
    if (match[file] == nullptr) {
      sizes[file] = readable(files[file]) ? std::optional<std::uint64_t>(0) : std::nullopt;
      return;
    }
    const OpenedFile opened(files[file]);
    sizes[file] = opened.fd >= 0 ? stillTheSame(opened.fd, match[file]->reach) : std::nullopt;
  });
  return sizes;
}

// Where each of `files` starts, going on from `state`: none when a file of
// the state is gone from them, out of order, or changed before its boundary,
// or a new one cannot be read.
std::optional<GoingOn> startsFrom(const std::vector<std::string>& files, const SavedState& state,
                                  unsigned threads) {
  const std::vector<const SavedFile*> match = matchSaved(files, state);
  if (static_cast<std::size_t>(std::count_if(match.begin(), match.end(), [](auto* saved) {
        return saved != nullptr;
      })) != state.files.size()) {
    return std::nullopt;
  }
  const std::vector<std::optional<std::uint64_t>> sizes = sizesNow(files, match, threads);
  GoingOn going;
  going.starts.resize(files.size());
  going.saved.resize(files.size());
  for (std::size_t file = 0; file < files.size(); ++file) {
    const SavedFile* saved = match[file];
    if (!sizes[file] || (saved != nullptr && saved->reach.testsAfter)) {
      return std::nullopt;
    }
    if (saved == nullptr) {
      going.sameSizes = false;
      continue;  // a new file, read from its start
    }
    going.starts[file] = {.from = saved->reach.goOnFrom,
                          .when = saved->reach.whenBefore,
                          .marks = saved->reach.marks};
    going.saved[file] = saved;
    if (*sizes[file] > saved->reach.goOnFrom) {
      going.touched.insert(saved->reach.keys.begin(), saved->reach.keys.end());
    }
    going.sameSizes = going.sameSizes && *sizes[file] == saved->reach.size;
    going.keys += saved->reach.keys.size();
  }
  return going;
}

// Whether every key a file's new tests went to is held by that file alone.
bool newKeysOfOneFile(const std::vector<const SavedFile*>& saved,
                      const std::vector<FileReach>& reach) {
  std::unordered_map<std::uint64_t, std::size_t> holder;  // a key: the one file that holds it
  bool alone = true;
  const auto hold = [&](std::uint64_t key, std::size_t file) {
    const auto [at, added] = holder.try_emplace(key, file);
    alone = alone && (added || at->second == file);
  };
  for (std::size_t file = 0; file < reach.size(); ++file) {
    for (const std::uint64_t key : reach[file].keys) {
      hold(key, file);
    }
  }
  for (std::size_t file = 0; file < saved.size() && alone; ++file) {
    for (const std::uint64_t key :
         saved[file] != nullptr ? saved[file]->reach.keys : std::vector<std::uint64_t>{}) {
      if (const auto at = holder.find(key); at != holder.end() && at->second != file) {
        return false;
      }
    }
  }
  return alone;
}

template <typename Value>
std::vector<Value> unionOf(const std::vector<Value>& a, const std::vector<Value>& b) {
  std::vector<Value> both;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
  return both;
}

// A file's outcome and reach from what the state kept of it, what a count
// of the week anew found in its bytes before (`recounted`, if any), and
// what was read of it now.
void joinFile(const SavedFile& saved, const Recount* recounted, std::size_t file,
              FileOutcome& outcome, FileReach& reach) {
  outcome.skippedLines += saved.reach.skippedBefore;
  outcome.outsideWindow += saved.counted.outsideWindow;
  outcome.copies += saved.counted.copies;
  outcome.later += recounted != nullptr ? recounted->files[file].later : saved.counted.later;
  outcome.copiesAlsoIn.insert(outcome.copiesAlsoIn.begin(), saved.counted.copiesAlsoIn.begin(),
                              saved.counted.copiesAlsoIn.end());
  reach.skippedBefore += saved.reach.skippedBefore;
  const auto& before = recounted != nullptr ? recounted->reach[file].fromDay : saved.reach.fromDay;
  for (std::size_t day = 0; day < reach.fromDay.size(); ++day) {
    reach.fromDay[day] = before[day] ? before[day] : reach.fromDay[day];
  }
  reach.keys = unionOf(saved.reach.keys, reach.keys);
  reach.names = unionOf(saved.reach.names, reach.names);
}

// The state after a reading: none when a file could not be read through, or
// is no regular file.
std::string nextState(const StateLabel& label, const std::vector<FileOutcome>& outcomes,
                      std::vector<FileReach>& reach, std::uint64_t testsRead, Model& model,
                      std::size_t sizeHint, unsigned threads) {
  SavedState state{label.day, testsRead, {}};
  for (std::size_t file = 0; file < outcomes.size(); ++file) {
    if (!outcomes[file].read || !reach[file].regular) {
      return {};
    }
    FileOutcome counted = outcomes[file];
    state.files.push_back({outcomes[file].name, std::move(reach[file]), std::move(counted)});
  }
  return encode(label, state, model, sizeHint, threads);
}

ParallelReading markingDays(ParallelReading how, const StateLabel& label) {
  how.markedDays[ReportDay] = label.day;
  how.markedDays[WeekStart] = label.day - 6;
  return how;
}

// Only the groups of the files that grew take tests: those are handed to
// the threads, or where they are many, the model to one.
ParallelReading goingOn(ParallelReading how, const GoingOn& going) {
  how.touchedKeys = &going.touched;
  how.oneShard = going.touched.size() * 4 > going.keys;
  return how;
}

Reading readFrom(const std::vector<std::string>& files, const Selection& selection,
                 const DrillAliases* renaming, Model& model, ParallelReading how,
                 const SavedState* state, const std::vector<FileStart>* starts) {
  Reading reading;
  how.starts = starts;
  how.testsBefore = state != nullptr ? state->testsRead : 0;
  how.copiesPossible = state == nullptr;
  how.reach = &reading.reach;
  how.testsRead = &reading.testsRead;
  reading.files = readIntoModel(files, selection, renaming, model, how);
  return reading;
}

// The names that two or more of the state's files hold.
SharedNames namesOfTwoFiles(const SavedState& state) {
  NameMap<std::size_t> files;
  std::vector<std::uint64_t> shared;
  for (const SavedFile& file : state.files) {
    for (const std::string& name : file.reach.names) {
      if (++files[name] == 2) {
        shared.push_back(SharedNames::hashOf(name));
      }
    }
  }
  return SharedNames(shared);
}

// The week of a later day counted anew in the state's model, from the bytes
// of each file that the state read from the first test of its week on: the
// tests before it started before that week, and before the new one. Each
// file's later tests are counted anew as well, and where the new day's
// marks fall.
Recount countWeekAnew(const std::vector<std::string>& files, const Selection& selection,
                      const DrillAliases* renaming, Model& model, ParallelReading how,
                      const std::vector<const SavedFile*>& saved, const SharedNames& copied) {
  model.clearWeek();
  std::vector<FileStart> ranges(files.size());
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (saved[file] != nullptr) {
      const FileReach& reach = saved[file]->reach;
      ranges[file] = {.from = reach.fromDay[WeekStart].value_or(reach.goOnFrom),
                      .until = reach.goOnFrom};
    } else {
      ranges[file] = {.from = 0, .until = 0};  // a new file: read in full afterwards
    }
  }
  Recount recount;
  how.starts = &ranges;
  how.copiedNames = &copied;
  how.weekOnly = true;
  how.oneShard = true;  // the week's tests, on one thread, cost less than moving every group
  how.reach = &recount.reach;
  recount.files = readIntoModel(files, selection, renaming, model, how);
  return recount;
}

// What a reading with a state is of.
struct Inputs {
  const std::vector<std::string>& files;
  const Selection& selection;
  const DrillAliases* renaming = nullptr;
  ParallelReading how;  // with the days to mark
  const StateLabel& label;
};

// Goes on from `state` (the bytes `saved`) into `model`, which holds its
// groups, where it can: false when every file must be read anew.
bool wentOn(const Inputs& in, const SavedState& state, std::string_view saved, Model& model,
            StateReading& result) {
  const std::optional<GoingOn> starts = startsFrom(in.files, state, in.how.jobs);
  if (!starts) {
    return false;
  }
  const std::vector<const SavedFile*>& savedFiles = starts->saved;
  std::optional<Recount> recount;
  if (state.day < in.label.day) {
    recount = countWeekAnew(in.files, in.selection, in.renaming, model, in.how, savedFiles,
                            namesOfTwoFiles(state));
  }
  Reading reading = readFrom(in.files, in.selection, in.renaming, model, goingOn(in.how, *starts),
                             &state, &starts->starts);
  if (!recount && starts->sameSizes && reading.testsRead == state.testsRead) {
    result.unchanged = true;  // nothing new: the state stays as it is
  } else if (!newKeysOfOneFile(savedFiles, reading.reach)) {
    return false;
  }
  for (std::size_t file = 0; file < in.files.size(); ++file) {
    if (savedFiles[file] != nullptr) {
      joinFile(*savedFiles[file], recount ? &*recount : nullptr, file, reading.files[file],
               reading.reach[file]);
    }
  }
  if (!result.unchanged) {
    result.next = nextState(in.label, reading.files, reading.reach, reading.testsRead, model,
                            saved.size(), in.how.jobs);
    result.unchanged = result.next == saved;
    result.next = result.unchanged ? std::string() : std::move(result.next);
  }
  result.files = std::move(reading.files);
  return true;
}

}  // namespace

StateReading readGoingOn(const std::vector<std::string>& files, const Selection& selection,
                         const DrillAliases* renaming, Model& model, const ParallelReading& how,
                         const StateLabel& label, std::optional<std::string_view> saved) {
  StateReading result;
  const Inputs inputs{files, selection, renaming, markingDays(how, label), label};
  std::optional<SavedState> state;
  if (saved) {
    state = decode(*saved, label, model, result.ignored, how.jobs);
  }
  if (state && state->day <= label.day && wentOn(inputs, *state, *saved, model, result)) {
    return result;
  }
  model = model.emptyLike();  // of the same settings, whatever a going on left in it
  Reading reading = readFrom(files, selection, renaming, model, inputs.how, nullptr, nullptr);
  result.next = nextState(label, reading.files, reading.reach, reading.testsRead, model,
                          saved ? saved->size() : 0, how.jobs);
  result.files = std::move(reading.files);
  return result;
}

std::optional<LessonStarts> LessonStarts::of(std::string_view saved, const StateLabel& label,
                                             std::int64_t day) {
  std::string why;
  const std::optional<SavedState> state = decodeFiles(saved, label, why);
  if (!state || state->day > day) {
    return std::nullopt;
  }
  LessonStarts starts;
  for (const SavedFile& file : state->files) {
    starts.files_.insert_or_assign(file.name, file.reach);
  }
  return starts;
}

std::uint64_t LessonStarts::startOf(const std::string& name) const {
  const auto found = files_.find(name);
  if (found == files_.end()) {
    return 0;
  }
  const OpenedFile opened(name);
  const std::uint64_t from = found->second.fromDay[ReportDay].value_or(found->second.goOnFrom);
  return opened.fd >= 0 && stillTheSame(opened.fd, found->second) &&
                 isEntryBoundary(opened.fd, from)
             ? from
             : 0;
}

}  // namespace history
