// The guest project's own library: built as the project says, which sets nothing.
int GuestAnswer() {
  return 42;
}
