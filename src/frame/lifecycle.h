// Start and stop of the library, its version line and the last-error text.
#ifndef ZR6050EXT_FRAME_LIFECYCLE_H
#define ZR6050EXT_FRAME_LIFECYCLE_H

class zrapiHndl;

namespace zr6050ext {

// The library's own version, as the version line shows it: the first three
// numbers, then the build number with the release date.
inline constexpr const char* kLibraryVersion = "1.9.0";
inline constexpr const char* kLibraryBuild = ".35 (2012-3-12)";

// Binds the library to the caller's connected handle and prepares the
// extension API, the generator handle, the timer and the averaging table.
// Raises on the first failure; the handle stays bound from the start on.
void InitLibrary(zrapiHndl* hndl);
// Clears the sequence cache and releases the extension API; the codes go to
// lastErrorCode (plus 2000), no message. The bound handle and every store stay.
void TerminateLibrary();
// Writes the version line and the extension API's version text into buffer,
// bounded to bufferSize characters and always terminated.
void WriteVersion(char* buffer, int bufferSize);
// The handle the last ZR6050EXT_Init was given, null before the first. It is
// kept after ZR6050EXT_Terminate, when the caller may already have destroyed
// it: compare it, but follow it only while the library is started (or
// inside InitLibrary, once it is bound).
zrapiHndl* BoundHandlePointer();
// True from a successful ZR6050EXT_Init until ZR6050EXT_Terminate.
bool LibraryStarted();
// The text that explains the last failure: the library's message, else the
// bound handle's own error text, else "N/A".
const char* LastErrorText();

}  // namespace zr6050ext

#endif
