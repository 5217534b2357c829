// The picture digest map: digests in insertion order, each with an integer.
#include <string>

#include "hashing/ktHashUtils.h"

TktDataHashMap::~TktDataHashMap() { Clear(); }

void TktDataHashMap::Clear() {
  ListKeys.clear();
  ListValues.clear();
}

void TktDataHashMap::AddPicture(const String& md5s) { AddPicture(md5s, -1); }

void TktDataHashMap::AddPicture(const String& md5s, int32_t i1) {
  if (FindPicture(md5s) != -1) return;
  ListKeys.push_back(md5s);
  ListValues.push_back(i1);
}

int32_t TktDataHashMap::FindPicture(const String& md5s) const {
  for (size_t i = 0; i < ListKeys.size(); ++i) {
    if (rtl::SameText(ListKeys[i], md5s)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TktDataHashMap::GetData(int32_t ind) const {
  if (ind < 0) {
    throw rtl::EListError(rtl::U("List index out of bounds (" + std::to_string(ind) + ")"));
  }
  if (ind >= static_cast<int32_t>(ListValues.size())) return -1;
  return static_cast<int32_t>(ListValues[static_cast<size_t>(ind)]);
}
