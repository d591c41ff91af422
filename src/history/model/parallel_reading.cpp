#include "history/model/parallel_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "history/base/group_index.h"
#include "history/read/records_reader.h"
#include "history/read/shared_names.h"

namespace history {
namespace {

// The when of a file's tests of unknown start before its first known one.
constexpr std::int64_t NoWhen = std::numeric_limits<std::int64_t>::min();

// The line a cut follows: a rating line, from a line end on.
constexpr std::string_view RatingStart = "\nTime/performance rating: ";

// The key of groupKeyMark's hash: fixed, so that runs agree.
constexpr std::uint64_t KeyMarkKey0 = 0x7374617465206b65U;
constexpr std::uint64_t KeyMarkKey1 = 0x7973206f66206772U;

// A time of an entry in 64 bits: a known one's fields (which reading
// checked: a year from 1970, a month, a day, an hour, a minute and a second
// that are real), or 0 for none ("(null)" leaves every field 0).
std::uint64_t packedTime(const Timestamp& time) {
  if (!time.known) {
    return 0;
  }
  const auto field = [](int value) { return static_cast<std::uint64_t>(value); };
  return field(time.year) << 32U | field(time.month) << 27U | field(time.day) << 22U |
         field(time.hour) << 17U | field(time.minute) << 11U | field(time.second) << 5U | 1U;
}

Timestamp unpackedTime(std::uint64_t time) {
  if (time == 0) {
    return {};
  }
  const auto field = [time](unsigned shift, std::uint64_t mask) {
    return static_cast<int>(time >> shift & mask);
  };
  return {true,
          field(32, 0xFFFFFFFF),
          field(27, 0xF),
          field(22, 0x1F),
          field(17, 0x1F),
          field(11, 0x3F),
          field(5, 0x3F)};
}

// A test as a parser thread read it, waiting for its shard: 80 bytes, so
// that the chunks in flight take little room. Its player's name and its
// grade are in its chunk's `text`, end to end.
struct ParsedTest {
  std::uint64_t start = 0;  // packed times (see packedTime)
  std::uint64_t end = 0;
  double elapsedSeconds = 0;
  std::int64_t when = 0;
  std::size_t textAt = 0;
  const std::string* renamed = nullptr;  // the pupil's name it is taken under, if any
  std::uint32_t nameLength = 0;
  std::uint32_t index = 0;  // among the tests of its chunk, of every player
  std::int32_t problems = 0;
  std::int32_t bound = 0;
  std::int32_t right = 0;
  std::int32_t percent = 0;
  std::int32_t score = 0;
  std::uint8_t gradeLength = 0;
  bool whenBefore = false;  // of unknown start before the chunk's first known one
};
static_assert(sizeof(ParsedTest) == 80);

// An input that is no regular file (a pipe): read by one reader, a chunk
// after the other, each where the one before stopped.
struct Stream {
  explicit Stream(int fd) : reader(fd) {}
  RecordsReader reader;
  std::uint64_t skippedBefore = 0;  // lines the chunks before skipped
  bool reading = false;             // a thread is reading a chunk of it
  bool ended = false;
};

// An input open for reading; closed when the last of its chunks is read.
struct OpenFile {
  int fd = -1;
  bool regular = false;            // read with pread, in chunks cut at entry boundaries
  std::uint64_t size = 0;          // as it was opened, or where its reading stops
  std::unique_ptr<Stream> stream;  // of any other input
  bool ends = false;               // its reading stops at `size`, not at its end
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile(OpenFile&&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile& operator=(OpenFile&&) = delete;
  ~OpenFile() {
    if (fd > STDIN_FILENO) {
      close(fd);
    }
  }
};

// A part of a file, from `from` to `to` (to its end without `to`), and what
// reading it gave.
struct Chunk {
  std::size_t file = 0;
  bool firstOfFile = false;
  std::shared_ptr<OpenFile> input;
  std::uint64_t from = 0;
  std::optional<std::uint64_t> to;
  bool parsed = false;
  std::vector<std::vector<ParsedTest>> shards;  // the selected tests, by shard
  std::string text;                             // their names and grades, end to end
  std::uint32_t testsRead = 0;                  // of every player
  std::optional<std::int64_t> lastWhen;         // the last known start in it
  std::uint64_t skippedLines = 0;
  std::vector<std::uint64_t> keys;  // with FileReach: groupKeyMark of its tests' groups
  // For each marked day, where the entry of its first test of that day or
  // later begins.
  std::array<std::optional<std::uint64_t>, 2> fromDay{};
  std::vector<std::string> names;  // with FileReach: its players
  bool failed = false;             // a read failed; nothing after it in the file counts
  bool outOfMemory = false;
  std::size_t shardsLeft = 0;  // shards that have yet to take their tests
};

// The tests of one shard's players, taken chunk by chunk in order.
struct Shard {
  Shard(Model&& start, const Selection& selection, std::size_t files, bool copiesPossible)
      : model(std::move(start)), state(selection, files > 1 && copiesPossible), counts(files) {}
  Model model;
  ReadingState state;
  std::vector<ReadResult> counts;  // by file
  std::size_t next = 0;            // the chunk it takes next
  std::uint64_t sequence = 0;      // tests read in the chunks before `next`
  std::int64_t when = NoWhen;      // the file's last known start before `next`
  std::optional<std::size_t> failedFile;
  TestRecord test;  // the test being taken
};

// What opening an input came to.
struct Opened {
  std::shared_ptr<OpenFile> input;
  ReadStatus status = ReadStatus::read;
  int error = 0;
};

// The test `parsed` holds, with its name and grade from `text`.
void unpack(const ParsedTest& parsed, std::string_view text, TestRecord& test) {
  test.player.assign(text.substr(parsed.textAt, parsed.nameLength));
  test.grade.assign(text.substr(parsed.textAt + parsed.nameLength, parsed.gradeLength));
  test.start = unpackedTime(parsed.start);
  test.end = unpackedTime(parsed.end);
  test.elapsedSeconds = parsed.elapsedSeconds;
  test.problems = parsed.problems;
  test.bound = parsed.bound;
  test.right = parsed.right;
  test.percent = parsed.percent;
  test.score = parsed.score;
}

// Opens `name` as RecordsFile::read does: a folder or a name that cannot be
// opened is refused with its errno.
Opened openInput(const std::string& name) {
  auto input = std::make_shared<OpenFile>();
  struct stat info {};
  if (name == "-") {
    input->fd = STDIN_FILENO;
    input->stream = std::make_unique<Stream>(input->fd);
    return {input};
  }
  if (stat(name.c_str(), &info) != 0) {
    return {nullptr, ReadStatus::cannotOpen, errno};
  }
  if (S_ISDIR(info.st_mode)) {
    return {nullptr, ReadStatus::cannotOpen, EISDIR};
  }
  input->fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (input->fd < 0) {
    return {nullptr, ReadStatus::cannotOpen, errno};
  }
  if (fstat(input->fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    return {nullptr, ReadStatus::cannotOpen, S_ISDIR(info.st_mode) ? EISDIR : errno};
  }
  input->regular = S_ISREG(info.st_mode);
  input->size = static_cast<std::uint64_t>(info.st_size);
  if (!input->regular) {
    input->stream = std::make_unique<Stream>(input->fd);
  }
  return {input};
}

// The length of a whole rating line's rest after RatingStart at `text`'s
// start: a number, perhaps a CR, and the line end; 0 when it is none.
std::size_t ratingRest(std::string_view text) {
  std::size_t at = text.starts_with('-') ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    ++at;
  }
  if (at == digits || at - digits > 10) {
    return 0;
  }
  at += at < text.size() && text[at] == '\r' ? 1 : 0;
  return at < text.size() && text[at] == '\n' ? at + 1 : 0;
}

// The first place from `target` on (before `size`) just after a whole
// rating line that starts after a line end; none when there is none.
std::optional<std::uint64_t> cutFrom(int fd, std::uint64_t target, std::uint64_t size) {
  constexpr std::size_t Window = std::size_t{16} * 1024;
  constexpr std::size_t Overlap = 64;  // more than a rating line with its line ends
  std::array<char, Window + Overlap> bytes{};
  for (std::uint64_t at = target - 1; at < size; at += Window) {
    const ssize_t got = pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    if (got <= 0) {
      return std::nullopt;
    }
    const std::string_view text(bytes.data(), static_cast<std::size_t>(got));
    for (std::size_t hit = text.find(RatingStart); hit != std::string_view::npos;
         hit = text.find(RatingStart, hit + 1)) {
      const std::size_t rest = hit + RatingStart.size();
      if (const std::size_t length = ratingRest(text.substr(rest)); length != 0) {
        const std::uint64_t cut = at + rest + length;
        return cut < size ? std::optional(cut) : std::nullopt;
      }
    }
  }
  return std::nullopt;
}

// Sorts `values` and keeps each once.
template <typename Value>
void inOrderOnce(std::vector<Value>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The last place before `size` (or `size` itself) just after a whole rating
// line that starts after a line end; 0 when there is none.
std::uint64_t lastCutBefore(int fd, std::uint64_t size) {
  constexpr std::size_t Window = std::size_t{16} * 1024;
  constexpr std::size_t Overlap = 64;  // more than a rating line with its line ends
  std::array<char, Window + Overlap> bytes{};
  for (std::uint64_t end = size; end > 0;) {
    const std::uint64_t from = end - std::min<std::uint64_t>(end, Window);
    const std::uint64_t until = std::min<std::uint64_t>(size, end + Overlap);
    const ssize_t got =
        pread(fd, bytes.data(), static_cast<std::size_t>(until - from), static_cast<off_t>(from));
    if (got <= 0) {
      return 0;
    }
    const std::string_view text(bytes.data(), static_cast<std::size_t>(got));
    for (std::size_t hit = text.rfind(RatingStart); hit != std::string_view::npos;
         hit = hit == 0 ? std::string_view::npos : text.rfind(RatingStart, hit - 1)) {
      const std::size_t rest = hit + RatingStart.size();
      if (const std::size_t length = ratingRest(text.substr(rest)); length != 0) {
        return from + rest + length;
      }
    }
    end = from;
  }
  return 0;
}

class Engine {
 public:
  // The groups `model` holds are shared out among the shards.
  Engine(const std::vector<std::string>& files, const Selection& selection,
         const DrillAliases* renaming, Model& model, const ParallelReading& how)
      : files_(files),
        selection_(selection),
        renaming_(renaming != nullptr && !renaming->empty() ? renaming : nullptr),
        foldNames_(model.foldsNames()),
        how_(how),
        statuses_(files.size()),
        tailAt_(files.size()),
        inFlightLimit_(std::size_t{how.jobs} + 2) {
    if (how.copiedNames != nullptr) {
      copiedNames_ = *how.copiedNames;
    } else if (files.size() > 1 && how.copiesPossible) {
      copiedNames_ = findSharedNames(files, how.jobs);  // as readTests finds them
    }
    std::vector<Model> parts = shareOut(model);
    for (Model& part : parts) {
      shards_.emplace_back(std::move(part), selection, files.size(), how.copiesPossible);
      shards_.back().state.copiedNames = copiedNames_ ? &*copiedNames_ : nullptr;
      shards_.back().sequence = how.testsBefore;
    }
    spareLists_.resize(shards_.size());
    if (how.reach != nullptr) {
      how.reach->assign(files.size(), {});
    }
  }

  std::vector<FileOutcome> run(Model& model);

 private:
  // The shards' models, of the groups of `model`: all of them, one shard's
  // share each; or the model whole, for one shard; or, where only the
  // touched groups take tests, a share of those each, the rest left in
  // `model` (kept_ then).
  std::vector<Model> shareOut(Model& model) {
    const auto shardOf = [](std::string_view key) { return KeyedNameHash{}(key); };
    std::vector<Model> parts;
    if (how_.oneShard) {
      parts.push_back(model.emptyLike());
      std::swap(parts.front(), model);
      return parts;
    }
    if (how_.touchedKeys != nullptr) {
      kept_ = true;
      return model.splitOff(
          how_.jobs,
          [&](std::string_view key) -> std::optional<std::size_t> {
            return how_.touchedKeys->contains(groupKeyMark(key)) ? std::optional(shardOf(key))
                                                                 : std::nullopt;
          },
          how_.jobs);
    }
    Model empty = model.emptyLike();
    parts = std::move(model).split(how_.jobs, shardOf);
    model = std::move(empty);
    return parts;
  }

  bool kept_ = false;  // the model kept its groups that no shard took

  struct FileStatus {
    ReadStatus status = ReadStatus::read;
    int error = 0;
    std::uint64_t skippedLines = 0;
  };

  void work(std::size_t worker);
  Shard* readyShard(std::size_t worker);
  Chunk* cutNext();
  void openNext();
  void giveLists(Chunk& chunk);
  void parsed(Chunk& chunk);
  [[nodiscard]] bool finished() const;
  void consume(Shard& shard, std::unique_lock<std::mutex>& lock);
  void take(Shard& shard, std::size_t place, Chunk& chunk) const;
  void release(Chunk& chunk);
  void parse(Chunk& chunk) const;
  void readChunk(Chunk& chunk, RecordsReader& reader) const;
  void account();
  void markDays(Chunk& chunk, std::uint64_t entryFrom) const;
  static void noteName(Chunk& chunk, std::string_view key, std::string_view player);
  void noteReach(std::size_t file, const OpenFile& input);
  void accountReach();
  [[nodiscard]] std::int64_t whenAtStart(std::size_t file) const;
  [[nodiscard]] std::vector<FileOutcome> outcomes() const;

  const std::vector<std::string>& files_;
  const Selection& selection_;
  const DrillAliases* renaming_;
  bool foldNames_;
  ParallelReading how_;
  std::optional<SharedNames> copiedNames_;  // the names only whose tests can be copies
  std::vector<Shard> shards_;
  std::vector<FileStatus> statuses_;
  // With FileReach: where each regular file's last entry boundary is; the
  // chunks from there on are its tail.
  std::vector<std::optional<std::uint64_t>> tailAt_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> chunks_;  // every chunk cut so far, in order; lists freed once taken
  std::size_t nextFile_ = 0;  // the next file to open
  std::shared_ptr<OpenFile> cutting_;
  std::uint64_t cutAt_ = 0;
  bool firstChunk_ = true;
  std::size_t inFlight_ = 0;  // chunks cut whose lists some shard has yet to take
  std::size_t inFlightLimit_;
  std::size_t parsing_ = 0;
  bool stopping_ = false;                     // memory ran out
  std::optional<std::size_t> outOfMemoryIn_;  // the file, where no chunk or shard tells
  std::size_t workers_ = 1;
  // The lists and name buffers of chunks that every shard has taken, empty
  // with their room kept, for the chunks to come: new ones each time cost
  // the class file a third more system time in page faults.
  std::vector<std::vector<std::vector<ParsedTest>>> spareLists_;  // by shard
  std::vector<std::string> spareText_;
};

std::vector<FileOutcome> Engine::run(Model& model) {
  std::vector<std::thread> helpers;
  {
    // The helpers start once all are made: they share the shards out by
    // how many there are. Where the system gives fewer threads than asked
    // for, fewer read.
    const std::lock_guard lock(mutex_);
    try {
      for (std::size_t t = 1; t < how_.jobs; ++t) {
        helpers.emplace_back([this, t] { work(t); });
      }
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    workers_ = helpers.size() + 1;
  }
  work(0);
  for (std::thread& helper : helpers) {
    helper.join();
  }
  account();
  accountReach();
  if (kept_) {
    for (Shard& shard : shards_) {
      Model taken = std::move(shard.model);
      model.absorb(std::move(taken), Model::Absorbing::replacing);
    }
    return outcomes();
  }
  model = std::move(shards_.front().model);
  for (std::size_t s = 1; s < shards_.size(); ++s) {
    Model taken = std::move(shards_[s].model);  // freed once absorbed: peak memory
    model.absorb(std::move(taken));
  }
  return outcomes();
}

// Each thread's loop: the next chunks of the shards it takes when they are
// ready (a shard's model stays with one thread, and in its core's caches),
// else a chunk to read, else a wait. Memory that runs out stops every
// thread.
void Engine::work(std::size_t worker) {
  std::unique_lock lock(mutex_);
  try {
    while (!stopping_) {
      if (Shard* shard = readyShard(worker); shard != nullptr) {
        consume(*shard, lock);
        continue;
      }
      if (Chunk* chunk = inFlight_ < inFlightLimit_ ? cutNext() : nullptr; chunk != nullptr) {
        ++parsing_;
        lock.unlock();
        parse(*chunk);
        lock.lock();
        parsed(*chunk);
        continue;
      }
      if (finished()) {
        break;
      }
      changed_.wait(lock);
    }
  } catch (const std::bad_alloc&) {
    if (!lock.owns_lock()) {
      lock.lock();
    }
    stopping_ = true;
    outOfMemoryIn_ = nextFile_ - 1;
  }
  changed_.notify_all();
}

// A shard of this worker's whose next chunk is read.
Shard* Engine::readyShard(std::size_t worker) {
  for (std::size_t s = worker; s < shards_.size(); s += workers_) {
    Shard& shard = shards_[s];
    if (shard.next < chunks_.size() && chunks_[shard.next].parsed) {
      return &shard;
    }
  }
  return nullptr;
}

bool Engine::finished() const {
  if (nextFile_ < files_.size() || cutting_ || parsing_ > 0) {
    return false;
  }
  return std::all_of(shards_.begin(), shards_.end(),
                     [this](const Shard& shard) { return shard.next == chunks_.size(); });
}

// Opens the next input that opens, in order, noting why any other did not.
void Engine::openNext() {
  while (!cutting_ && nextFile_ < files_.size()) {
    const std::size_t file = nextFile_++;
    Opened opened = openInput(files_[file]);
    statuses_[file].status = opened.status;
    statuses_[file].error = opened.error;
    cutting_ = std::move(opened.input);
    cutAt_ = 0;
    if (how_.starts != nullptr && cutting_ && cutting_->regular) {
      const FileStart& start = (*how_.starts)[file];
      cutAt_ = start.from;
      cutting_->size = std::min(cutting_->size, start.until.value_or(cutting_->size));
      cutting_->ends = start.until.has_value();
    }
    firstChunk_ = true;
    if (how_.reach != nullptr && cutting_ && cutting_->regular) {
      noteReach(file, *cutting_);
    }
  }
}

// The next chunk of the inputs, its bounds set; null when every input is
// cut, or the chunk before of a stream is still being read.
Chunk* Engine::cutNext() {
  openNext();
  if (!cutting_ || (cutting_->stream && cutting_->stream->reading)) {
    return nullptr;
  }
  Chunk& chunk = chunks_.emplace_back();
  chunk.file = nextFile_ - 1;
  chunk.firstOfFile = std::exchange(firstChunk_, false);
  chunk.input = cutting_;
  chunk.from = cutAt_;
  giveLists(chunk);
  ++inFlight_;
  if (cutting_->stream) {
    cutting_->stream->reading = true;
    return &chunk;
  }
  if (cutAt_ + how_.chunkBytes < cutting_->size) {
    chunk.to = cutFrom(cutting_->fd, cutAt_ + how_.chunkBytes, cutting_->size);
  }
  // The tail, after the last entry boundary, is a chunk of its own.
  if (const std::optional<std::uint64_t> tail = tailAt_[chunk.file];
      tail && cutAt_ < *tail && *tail < cutting_->size && (!chunk.to || *chunk.to > *tail)) {
    chunk.to = tail;
  }
  if (!chunk.to && cutting_->ends) {
    chunk.to = std::max(cutAt_, cutting_->size);  // no further than asked for
    cutting_.reset();
    return &chunk;
  }
  if (chunk.to) {
    cutAt_ = *chunk.to;
  } else {
    cutting_.reset();
  }
  return &chunk;
}

// Spare lists for a chunk's shards (each shard's own: their room is what
// that shard's tests took), and a spare buffer for its text.
void Engine::giveLists(Chunk& chunk) {
  chunk.shards.resize(shards_.size());
  chunk.shardsLeft = shards_.size();
  for (std::size_t s = 0; s < shards_.size(); ++s) {
    std::vector<std::vector<ParsedTest>>& spare = spareLists_[s];
    if (!spare.empty()) {
      chunk.shards[s] = std::move(spare.back());
      spare.pop_back();
    }
  }
  if (!spareText_.empty()) {
    chunk.text = std::move(spareText_.back());
    spareText_.pop_back();
  }
}

// A chunk has been read: the shards may take it; a stream's next chunk may
// be cut.
void Engine::parsed(Chunk& chunk) {
  chunk.parsed = true;
  --parsing_;
  stopping_ = stopping_ || chunk.outOfMemory;
  if (const std::unique_ptr<Stream>& stream = chunk.input->stream; stream) {
    stream->reading = false;
    if (stream->ended && cutting_ == chunk.input) {
      cutting_.reset();
    }
  }
  chunk.input.reset();
  changed_.notify_all();
}

void Engine::parse(Chunk& chunk) const {
  try {
    if (Stream* stream = chunk.input->stream.get(); stream != nullptr) {
      readChunk(chunk, stream->reader);
      chunk.skippedLines = stream->reader.skippedLines() - stream->skippedBefore;
      stream->skippedBefore = stream->reader.skippedLines();
      stream->ended = !chunk.to;
      chunk.to.reset();
      return;
    }
    RecordsReader reader(chunk.input->fd);
    reader.readAt(chunk.from);
    if (chunk.to) {
      reader.limitTo(*chunk.to - chunk.from);
    }
    readChunk(chunk, reader);
    chunk.skippedLines = reader.skippedLines();
  } catch (const std::bad_alloc&) {
    chunk.outOfMemory = true;
    if (chunk.input->stream) {
      chunk.input->stream->ended = true;
    }
  }
}

// Reads the chunk's entries into its shards' lists; every test counts in
// the order, those of other players than the one asked for go no further.
// A stream's chunk ends after chunkBytes more read: its `to` says that
// more may follow.
void Engine::readChunk(Chunk& chunk, RecordsReader& reader) const {
  const bool stream = chunk.input->stream != nullptr;
  const std::uint64_t start = reader.bytesRead();
  TestRecord test;
  std::string key;
  const bool reaching = how_.reach != nullptr;
  NameSet met;                           // with FileReach: the names of the chunk
  std::uint64_t entryFrom = chunk.from;  // where the entry read next begins (regular files)
  while (reader.next(test)) {
    const std::uint32_t index = chunk.testsRead++;
    if (test.start.known) {
      chunk.lastWhen = secondsOf(test.start);
      if (reaching) {
        markDays(chunk, entryFrom);
      }
    }
    entryFrom = reaching ? chunk.from + reader.bytesThroughEntry() : entryFrom;
    if (selection_.takesPlayer(test)) {
      const std::string* renamed =
          renaming_ != nullptr ? renaming_->pupilNameOf(test.player) : nullptr;
      Model::groupKey(renamed != nullptr ? *renamed : test.player, foldNames_, key);
      if (reaching && !met.contains(test.player)) {
        met.emplace(test.player);
        noteName(chunk, key, test.player);
      }
      chunk.shards[KeyedNameHash{}(key) % shards_.size()].push_back(
          {packedTime(test.start), packedTime(test.end), test.elapsedSeconds,
           chunk.lastWhen.value_or(0), chunk.text.size(), renamed,
           static_cast<std::uint32_t>(test.player.size()), index, test.problems, test.bound,
           test.right, test.percent, test.score, static_cast<std::uint8_t>(test.grade.size()),
           !chunk.lastWhen});
      chunk.text.append(test.player).append(test.grade);
    }
    if (stream && reader.bytesRead() - start >= how_.chunkBytes) {
      chunk.to = reader.bytesRead();
      break;
    }
  }
  chunk.failed = reader.failed();
  inOrderOnce(chunk.keys);
  inOrderOnce(chunk.names);
}

// The boundary before the chunk's first test of each marked day or later.
void Engine::markDays(Chunk& chunk, std::uint64_t entryFrom) const {
  for (std::size_t day = 0; day < how_.markedDays.size(); ++day) {
    if (how_.markedDays[day] && !chunk.fromDay[day] &&
        *chunk.lastWhen >= *how_.markedDays[day] * 86400) {
      chunk.fromDay[day] = entryFrom;
    }
  }
}

// A name the chunk had not met yet, and its group's key by its mark. (Kept
// for each test and made unique at the chunk's end, a district's names took
// 2.3 GB and two seconds more.)
void Engine::noteName(Chunk& chunk, std::string_view key, std::string_view player) {
  chunk.keys.push_back(groupKeyMark(key));
  chunk.names.emplace_back(player);
}

// Takes the shard's chunks that are ready, in order, outside the lock.
void Engine::consume(Shard& shard, std::unique_lock<std::mutex>& lock) {
  const std::size_t first = shard.next;
  std::vector<Chunk*> takeable;
  for (std::size_t c = first; c < chunks_.size() && chunks_[c].parsed; ++c) {
    takeable.push_back(&chunks_[c]);
  }
  const auto place = static_cast<std::size_t>(&shard - shards_.data());
  lock.unlock();
  bool outOfMemory = false;
  std::size_t taken = 0;
  for (; taken < takeable.size() && !outOfMemory; ++taken) {
    try {
      take(shard, place, *takeable[taken]);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
      shard.counts[takeable[taken]->file].status = ReadStatus::outOfMemory;
    }
  }
  lock.lock();
  for (std::size_t i = 0; i < taken; ++i) {
    Chunk& chunk = *takeable[i];
    if (--chunk.shardsLeft == 0) {
      release(chunk);
    }
  }
  shard.next = first + taken;
  stopping_ = stopping_ || outOfMemory;
  changed_.notify_all();
}

// A chunk every shard has taken: its lists (emptied by the shards) and its
// text's buffer are kept for the chunks to come.
void Engine::release(Chunk& chunk) {
  for (std::size_t s = 0; s < chunk.shards.size(); ++s) {
    spareLists_[s].push_back(std::move(chunk.shards[s]));
  }
  chunk.shards = {};
  chunk.text.clear();
  spareText_.push_back(std::move(chunk.text));
  chunk.text = {};
  --inFlight_;
}

// The shard's tests of one chunk into its model, each with its place in the
// order of a reading on one thread.
void Engine::take(Shard& shard, std::size_t place, Chunk& chunk) const {
  if (chunk.firstOfFile) {
    shard.when = whenAtStart(chunk.file);
  }
  std::vector<ParsedTest>& list = chunk.shards[place];
  if (shard.failedFile == chunk.file) {
    list.clear();
    return;  // after a read that failed: a reading on one thread stops there
  }
  ReadResult& counts = shard.counts[chunk.file];
  auto reading = static_cast<std::uint32_t>(chunk.file + 1);
  for (const ParsedTest& entry : list) {
    unpack(entry, chunk.text, shard.test);  // the copy filter sees the entry's name
    const TestOrder order{entry.whenBefore ? shard.when : entry.when, shard.sequence + entry.index};
    if (!takesTest(shard.test, shard.state, reading, counts)) {
      continue;
    }
    if (entry.renamed != nullptr) {
      shard.test.player.assign(*entry.renamed);
    }
    if (how_.weekOnly) {
      shard.model.addToWeek(shard.test);
      continue;
    }
    shard.model.add(shard.test, order);
  }
  list.clear();
  shard.sequence += chunk.testsRead;
  shard.when = chunk.lastWhen.value_or(shard.when);
  if (chunk.failed || chunk.outOfMemory) {
    shard.failedFile = chunk.file;
  }
}

// Each file's skipped lines and how its reading ended, from its chunks up
// to the first that failed.
void Engine::account() {
  std::vector<bool> ended(files_.size());
  for (const Chunk& chunk : chunks_) {
    FileStatus& status = statuses_[chunk.file];
    if (ended[chunk.file]) {
      continue;
    }
    status.skippedLines += chunk.skippedLines;
    if (chunk.outOfMemory || chunk.failed) {
      status.status = chunk.outOfMemory ? ReadStatus::outOfMemory : ReadStatus::readError;
      ended[chunk.file] = true;
    }
  }
  for (const Shard& shard : shards_) {
    for (std::size_t file = 0; file < files_.size(); ++file) {
      if (shard.counts[file].status == ReadStatus::outOfMemory) {
        statuses_[file].status = ReadStatus::outOfMemory;
      }
    }
  }
  if (outOfMemoryIn_ && *outOfMemoryIn_ < files_.size()) {
    statuses_[*outOfMemoryIn_].status = ReadStatus::outOfMemory;
  }
}

std::int64_t Engine::whenAtStart(std::size_t file) const {
  return how_.starts != nullptr ? (*how_.starts)[file].when : NoWhen;
}

// What tells a later reading of the file what it was, and where its last
// entry boundary lies.
void Engine::noteReach(std::size_t file, const OpenFile& input) {
  struct stat info {};
  if (fstat(input.fd, &info) != 0) {
    return;
  }
  FileReach& reach = (*how_.reach)[file];
  reach.regular = true;
  reach.device = static_cast<std::uint64_t>(info.st_dev);
  reach.inode = static_cast<std::uint64_t>(info.st_ino);
  reach.size = input.size;
  reach.goOnFrom = std::max(cutAt_, lastCutBefore(input.fd, input.size));
  const FileStart* start = how_.starts != nullptr ? &(*how_.starts)[file] : nullptr;
  const bool known = start != nullptr && start->marks && start->from == reach.goOnFrom;
  reach.marks = known ? *start->marks : marksOfBytes(input.fd, reach.goOnFrom);
  tailAt_[file] = reach.goOnFrom;
}

// Each file's reach from its chunks: before its tail and in it.
void Engine::accountReach() {
  if (how_.testsRead != nullptr) {
    *how_.testsRead = how_.testsBefore;
    for (const Chunk& chunk : chunks_) {
      *how_.testsRead += chunk.testsRead;
    }
  }
  if (how_.reach == nullptr) {
    return;
  }
  for (std::size_t file = 0; file < files_.size(); ++file) {
    (*how_.reach)[file].whenBefore = whenAtStart(file);
  }
  for (const Chunk& chunk : chunks_) {
    FileReach& reach = (*how_.reach)[chunk.file];
    reach.keys.insert(reach.keys.end(), chunk.keys.begin(), chunk.keys.end());
    reach.names.insert(reach.names.end(), chunk.names.begin(), chunk.names.end());
    for (std::size_t day = 0; day < reach.fromDay.size(); ++day) {
      reach.fromDay[day] = reach.fromDay[day] ? reach.fromDay[day] : chunk.fromDay[day];
    }
    if (!tailAt_[chunk.file] || chunk.from >= *tailAt_[chunk.file]) {
      reach.testsAfter = reach.testsAfter || chunk.testsRead > 0;
      continue;
    }
    reach.skippedBefore += chunk.skippedLines;
    reach.whenBefore = chunk.lastWhen.value_or(reach.whenBefore);
  }
  for (FileReach& reach : *how_.reach) {
    inOrderOnce(reach.keys);
    inOrderOnce(reach.names);
  }
}

// The outcomes, file by file, with what each shard counted; says how the
// reading of each went, in order, as readTests does.
std::vector<FileOutcome> Engine::outcomes() const {
  std::vector<FileOutcome> outcomes;
  for (std::size_t file = 0; file < files_.size(); ++file) {
    const FileStatus& status = statuses_[file];
    sayHowReadingWent(files_[file], {.status = status.status, .error = status.error});
    FileOutcome& outcome = outcomes.emplace_back(FileOutcome{files_[file]});
    outcome.read = status.status == ReadStatus::read;
    outcome.skippedLines = status.skippedLines;
    std::map<std::uint32_t, std::uint64_t> holders;
    for (const Shard& shard : shards_) {
      const ReadResult& counts = shard.counts[file];
      outcome.outsideWindow += counts.outsideWindow;
      outcome.copies += counts.copies;
      outcome.later += counts.later;
      for (const auto& [holder, tests] : counts.copiesHeldBy) {
        holders[holder] += tests;
      }
    }
    for (const auto& [holder, tests] : holders) {
      outcome.copiesAlsoIn.emplace_back(files_.at(holder - 1), tests);
    }
  }
  return outcomes;
}

// Reading on this thread, as readTests gives the tests.
std::vector<FileOutcome> readOnOneThread(const std::vector<std::string>& files,
                                         const Selection& selection, const DrillAliases* renaming,
                                         Model& model) {
  TestRecord renamed;
  return readTests(
      files, selection,
      [&](const TestRecord& test, TestOrder order) {
        const std::string* name =
            renaming != nullptr ? renaming->pupilNameOf(test.player) : nullptr;
        if (name == nullptr) {
          model.add(test, order);
          return true;
        }
        renamed = test;
        renamed.player = *name;
        model.add(renamed, order);
        return true;
      },
      1);
}

// No more threads than the inputs have chunks: a small class is read on
// one thread, as fast as on many and in less memory. Standard input and
// pipes count as large.
unsigned threadsFor(const std::vector<std::string>& files, const ParallelReading& how) {
  std::uint64_t bytes = 0;
  for (const std::string& name : files) {
    struct stat info {};
    if (name == "-" ||
        (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
      return how.jobs;
    }
    bytes += S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  }
  const std::uint64_t chunks = bytes / std::max<std::uint64_t>(how.chunkBytes, 1) + 1;
  return static_cast<unsigned>(std::min<std::uint64_t>(how.jobs, chunks));
}

}  // namespace

bool isEntryBoundary(int fd, std::uint64_t at) { return at == 0 || lastCutBefore(fd, at) == at; }

std::uint64_t groupKeyMark(std::string_view key) { return sipHash(KeyMarkKey0, KeyMarkKey1, key); }

std::vector<FileOutcome> readIntoModel(const std::vector<std::string>& files,
                                       const Selection& selection, const DrillAliases* renaming,
                                       Model& model, const ParallelReading& how) {
  ParallelReading used = how;
  const bool goingOn = how.starts != nullptr || how.reach != nullptr || how.testsRead != nullptr;
  used.jobs = goingOn ? std::max(how.jobs, 1U) : threadsFor(files, how);
  if (used.jobs <= 1 && !goingOn) {
    return readOnOneThread(files, selection, renaming, model);
  }
  return Engine(files, selection, renaming, model, used).run(model);
}

}  // namespace history
