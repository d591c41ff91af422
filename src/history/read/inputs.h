// The records files that a command line names: files as they are, folders
// as the records files inside them.
// Stage: read; includes base.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace history {

/// What the arguments name, and what could not be looked through.
struct Inputs {
  std::vector<std::string> files;     // in the order to read them; "-" is standard input
  std::vector<std::string> problems;  // "cannot read folder 'x': Permission denied", to say once
  std::vector<std::string> emptyFolders;  // folders without a records file
};

/// What expandInputs keeps of the folders between calls.
struct KeptListings {
  KeptListings();
  ~KeptListings();
  KeptListings(const KeptListings&) = delete;
  KeptListings& operator=(const KeptListings&) = delete;
  KeptListings(KeptListings&&) = delete;
  KeptListings& operator=(KeptListings&&) = delete;

  struct Folder;  // a folder's listing, in inputs.cpp
  std::unique_ptr<std::unordered_map<std::string, Folder>> folders;
  std::uint64_t walks = 0;
};

/// True for a file name a folder is searched for: records*.txt, in any case
/// ("records.txt", "records.sync-conflict-20261215-093000-ABC.txt").
bool isRecordsFileName(const std::string& name);

/// The files that `arguments` name. A folder stands for every regular file
/// with a records file name inside it, at any depth: folder by folder in byte
/// order of their paths, and in each the drill's own "records.txt" before the
/// others (its copies) in byte order; hidden entries (whose name starts with
/// a dot) and linked folders are passed over, as a sync tool's own folders
/// and link loops would otherwise be read. A file named twice (the same
/// device and inode, through a folder, a link or another spelling) is kept
/// where it is first named. Anything else, a file that does not exist
/// included, is kept as it is: reading it says what is wrong. A folder that
/// holds no records file is a problem, as a missing file would be.
///
/// With `kept`, what each folder held is kept for the next call (the live
/// view walks the same folders every second): a folder that looks as it
/// did when it was listed, device, inode, modification and change time
/// alike, is not listed again (one without sub-folders not even opened),
/// when it had not changed for 3 seconds as it was listed: a change within
/// the same tick of the file system's clock leaves the times alike. A
/// folder with a linked records file is listed each time.
Inputs expandInputs(const std::vector<std::string>& arguments, KeptListings* kept = nullptr);

}  // namespace history
