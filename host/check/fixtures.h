// The values the checks reach for: objects of the host's own classes made
// in a scratch folder, and the normal, hostile and random values of each
// declared type.
#pragma once

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host.h"
#include "scratch_folder.h"

namespace rbcheck {

// Owned while the host lives. (Relative paths a hostile argument makes up
// land in the check's scratch folder, the current folder while it runs.)
struct Fixtures {
  Fixtures(rbhost::Host& host, const std::string& scratchName);
  Fixtures(const Fixtures&) = delete;
  Fixtures& operator=(const Fixtures&) = delete;

  rbhost::Host& host;
  ScratchFolder scratch;
  std::string scratchPath;   // the folder, without a trailing backslash
  std::string existingFile;  // a small text file in it
  std::vector<rbhost::Value> folderItems;   // file, folder, missing, blank-named, "", 64 KB path, embedded NUL
  std::vector<rbhost::Value> memoryBlocks;  // 0, 1, 16 and 65536 bytes
  std::vector<rbhost::Value> windows;       // a native window, one without a handle
};

// Does the host make objects of the class an extension record names (the
// checks make one of each kind the host makes)?
bool HasObjectsOf(const std::string& hostClass);

// nil, 0, false, 0.0 or no result: what a member answers when it cannot work.
bool IsEmpty(const rbhost::Value& v);
// The text of a string value ("" for nil).
std::string TextOf(rbhost::Host& host, const rbhost::Value& v);

// The hostile values of one BASIC type, the first a normal one.
std::vector<rbhost::Value> HostileStrings(rbhost::Host& host);
std::vector<rbhost::Value> HostileValues(rbhost::BasicType type);
// Candidates for one parameter, the first a normal value.
std::vector<rbhost::Value> Candidates(rbhost::Host& host, Fixtures& fx, const rbhost::Parameter& p);
// A value for `p` drawn from `random`: any bits, lengths and bytes.
rbhost::Value RandomValue(rbhost::Host& host, Fixtures& fx, const rbhost::Parameter& p, std::mt19937& random);

// A value as a reader would write it: 5, "text", nil, folderitem(C:\...).
std::string DescribeValue(rbhost::Host& host, const rbhost::Value& v);
std::string DescribeArguments(rbhost::Host& host, const std::vector<rbhost::Value>& args);

}  // namespace rbcheck
