#include "history/read/test_copies.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "history/base/group_index.h"

namespace history {
namespace {

void appendBytes(std::string& out, const void* bytes, std::size_t size) {
  out.append(static_cast<const char*>(bytes), size);
}

// Field by field: the struct's padding holds no fact.
void appendTime(std::string& out, const Timestamp& time) {
  for (const int field : {static_cast<int>(time.known), time.year, time.month, time.day, time.hour,
                          time.minute, time.second}) {
    appendBytes(out, &field, sizeof(field));
  }
}

}  // namespace

CopyFilter::CopyFilter(bool filesInTurns) : filesInTurns_(filesInTurns) {
  if (getrandom(keys_.data(), sizeof(keys_), 0) != static_cast<ssize_t>(sizeof(keys_))) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    keys_ = {static_cast<std::uint64_t>(now.tv_nsec), static_cast<std::uint64_t>(now.tv_sec),
             std::bit_cast<std::uint64_t>(this), std::bit_cast<std::uint64_t>(&now)};
  }
}

// Every fact of the entry but the name, in a fixed layout, then the name;
// laid out in the same buffer each time, which spares an allocation a test.
CopyFilter::Fingerprint CopyFilter::fingerprintOf(const TestRecord& test) {
  std::string& facts = facts_;
  facts.clear();
  appendTime(facts, test.start);
  appendTime(facts, test.end);
  appendBytes(facts, &test.elapsedSeconds, sizeof(test.elapsedSeconds));
  for (const std::int32_t figure : {test.problems, test.bound, test.right, test.percent, test.score,
                                    static_cast<std::int32_t>(test.grade.size())}) {
    appendBytes(facts, &figure, sizeof(figure));
  }
  facts += test.grade;
  facts += test.player;
  return {sipHash(keys_[0], keys_[1], facts), sipHash(keys_[2], keys_[3], facts)};
}

bool CopyFilter::isNew(const TestRecord& test, std::uint32_t file) {
  const Fingerprint print = fingerprintOf(test);
  Count& count = seen_[print];
  if (count.file != file) {
    turnTo(print, count, file);
  }
  ++count.inFile;
  if (count.inFile > count.most) {
    count.most = count.inFile;
    count.mostIn = file;
    return true;
  }
  ++copies_;
  lastHolder_ = count.mostIn;
  return false;
}

CopyFilter::Count& CopyFilter::Counts::operator[](const Fingerprint& print) {
  if (2 * (used_ + 1) > slots_.size()) {
    grow();
  }
  Slot& slot = slotOf(print);
  if (slot.count.most == 0) {  // free: taken now, and isNew() gives it a count
    slot.print = print;
    ++used_;
  }
  return slot.count;
}

// The slot that holds `print`, or the free one where it would go.
CopyFilter::Counts::Slot& CopyFilter::Counts::slotOf(const Fingerprint& print) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = print.first & mask;
  while (slots_[at].count.most != 0 && slots_[at].print != print) {
    at = (at + 1) & mask;
  }
  return slots_[at];
}

void CopyFilter::Counts::grow() {
  constexpr std::size_t FirstSlots = 64;
  std::vector<Slot> old =
      std::exchange(slots_, std::vector<Slot>(std::max(FirstSlots, 2 * slots_.size())));
  for (const Slot& slot : old) {
    if (slot.count.most != 0) {
      slotOf(slot.print) = slot;
    }
  }
}

// The count moves to `file`; with files in turns, the last file's count is
// set aside and `file`'s own taken up where it was left.
void CopyFilter::turnTo(const Fingerprint& print, Count& count, std::uint32_t file) {
  if (filesInTurns_ && count.inFile > 0) {
    setAside_[{print, count.file}] = count.inFile;
  }
  count.file = file;
  count.inFile = 0;
  if (filesInTurns_) {
    if (const auto kept = setAside_.find({print, file}); kept != setAside_.end()) {
      count.inFile = kept->second;
      setAside_.erase(kept);
    }
  }
}

}  // namespace history
