// A plug-in library, as far as its registration needs one.
extern "C" {

void Twice() {}
void Half() {}
}
