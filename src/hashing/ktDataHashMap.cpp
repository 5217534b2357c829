// The picture digest map: digests in insertion order, each with an integer.
#include <doZeraDazivod23/hashing/ktHashUtils.h>

TktDataHashMap::~TktDataHashMap() {
  Clear();
}

void TktDataHashMap::Clear() {
  ListKeys.Clear();
  ListValues.Clear();
}

void TktDataHashMap::AddPicture(const rtl::String& md5s) {
  AddPicture(md5s, -1);
}

void TktDataHashMap::AddPicture(const rtl::String& md5s, int32_t i1) {
  if (FindPicture(md5s) != -1) return;
  ListKeys.Add(md5s);
  ListValues.Add(reinterpret_cast<void*>(static_cast<intptr_t>(i1)));
}

int32_t TktDataHashMap::FindPicture(const rtl::String& md5s) const {
  return ListKeys.IndexOf(md5s);
}

int32_t TktDataHashMap::GetData(int32_t ind) const {
  // A negative index reaches the list, which raises its index error.
  if (ind >= ListValues.Count()) return -1;
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(ListValues.Get(ind)));
}
