/* Profiles: the user profile, the system profile and private profile files.
 *
 * A profile holds applications; an application holds keys; a key holds a value of bytes.
 * A string value is stored as its text plus the terminating NUL; a binary value holds
 * exactly the bytes written. Application and key names are matched exactly (with case),
 * must not be empty and are kept in the order they were first written.
 *
 * Files. The user profile is C:\TVX\TVX.INI and the system profile C:\TVX\TVXSYS.INI on
 * the emulated machine's boot drive (C: unless tarvex.conf says otherwise); a private
 * profile is any file, named by a platform path (relative paths use the current drive
 * and directory at the time of VpOpenProfile). The file is plain text in the layer's own
 * format (see platform/README.md, "Profiles"). Every query reads the file as it is at
 * that moment, so another process's change is seen at once; every write replaces the
 * file atomically under a lock, so concurrent writers never lose each other's entries.
 * A profile file that does not exist reads as empty and is created by the first write
 * (for the user and system profiles with their missing directory). A file that is damaged or not a profile makes every
 * call on it fail (queries answer as for a missing entry, writes return FALSE and leave
 * the file alone). A read-only file refuses every write.
 *
 * Handles. VpOpenProfile returns a 32-bit id (0 on failure) that stays valid until
 * VpCloseProfile; a closed or unknown handle, and 0, are refused by every call (0 is
 * never a profile, so a failed open passed on stays a failure). The
 * special handles below need no opening, are valid in every process, and closing them
 * does nothing (returns FALSE).
 */
#ifndef TARVEX_VP_H
#define TARVEX_VP_H

#include "tvxdefs.h"

TVX_BEGIN_C

/* Combined profile: queries look in the user profile first, then in the system profile
 * (read only when the user profile lacks the entry; a damaged profile on the way fails
 * the query); a name list is the user profile's names followed by the system profile's
 * names that the user profile lacks. Writes and deletions go to the user profile. */
#define HINI_PROFILE ((HINI)0xFFFFFFFDu)
/* The user profile, C:\TVX\TVX.INI. */
#define HINI_USERPROFILE ((HINI)0xFFFFFFFFu)
/* The system profile, C:\TVX\TVXSYS.INI. */
#define HINI_SYSTEMPROFILE ((HINI)0xFFFFFFFEu)

/* Opens a private profile by file name. The anchor block is accepted but not needed
 * (callers without one pass 0). The file need not exist yet, but its directory must, and
 * an existing file must be a readable profile. Opening the user or system profile's file
 * by name gives an ordinary handle to that file. Returns 0 on failure (bad path, missing
 * directory, a directory, damaged file). */
HINI APIENTRY VpOpenProfile(HAB hab, PCSZ file);

/* Closes a handle from VpOpenProfile. FALSE for 0, an unknown or already closed handle
 * and the special handles. */
BOOL APIENTRY VpCloseProfile(HINI hini);

/* Reads a value as a string into buf (cb bytes), always NUL-terminated when cb > 0. The
 * text is the stored bytes up to the first NUL, cut to cb - 1 characters when longer.
 * When the entry is missing (or the profile cannot be read) the default is copied the
 * same way; with a null default nothing is copied.
 * Returns the number of bytes placed in buf, the terminating NUL included: a stored
 * "abc" gives 4; an entry that was not found with a null default gives 0; an empty
 * text gives 1. So 0 means "nothing came", and for an untruncated string the result
 * equals the size VpQueryProfileSize reports for a string value. A result equal to cb
 * may mean the text was cut; VpQueryProfileSize tells. buf may be the default's own
 * buffer (the current value kept when the entry is missing).
 * A null app lists the application names (key ignored), a null key the key names of
 * app, instead of a value: each name
 * NUL-terminated, then an empty name; only whole names that fit with the final empty
 * name are placed; returns the bytes placed, 0 when there are no names (buf then holds a
 * single NUL when cb > 0). buf null or cb 0 returns 0. */
ULONG APIENTRY VpQueryProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ dflt, PVOID buf, ULONG cb);

/* Reads a value as a decimal integer: leading blanks, an optional sign, then digits
 * (conversion stops at the first other character). Returns dflt when the entry is missing,
 * app or key is null, or the value has no digits. Values beyond the 32-bit range are
 * clamped to LONG's limits. */
LONG APIENTRY VpQueryProfileInt(HINI hini, PCSZ app, PCSZ key, LONG dflt);

/* Stores in *size the size of a value in bytes: a string's size counts its NUL, binary
 * data counts exactly its bytes. A null app (or key) gives the size of the key (or
 * application) name list as VpQueryProfileData returns it. FALSE (and *size = 0) when the
 * entry is missing or there are no names, the profile cannot be read, or size is null. */
BOOL APIENTRY VpQueryProfileSize(HINI hini, PCSZ app, PCSZ key, PULONG size);

/* Copies a value's bytes into buf. On entry *size is the buffer's size; on success it
 * is the number of bytes copied (the value's exact size; no NUL is added). A null app
 * lists the application names (key ignored), a null key the key names of app: each NUL-terminated, then an empty name.
 * Fails (FALSE) when the entry is missing, there are no names, the buffer is too small
 * for the whole value or list (nothing is copied; the needed size comes from
 * VpQueryProfileSize), or the profile cannot be read. On failure *size is set to 0 and
 * buf is left untouched. */
BOOL APIENTRY VpQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, PULONG size);

/* Writes a string value: the text plus its NUL. A null text deletes the key; a null key
 * deletes the whole application. Deleting what does not exist succeeds. FALSE when app
 * is null or empty, a name is empty, the profile's file is read-only, damaged or cannot
 * be written; the file is then unchanged. */
BOOL APIENTRY VpWriteProfileString(HINI hini, PCSZ app, PCSZ key, PCSZ text);

/* Writes binary data: exactly len bytes (len may be 0, giving an empty value). A null
 * data pointer deletes the key; a null key deletes the whole application. Failures as
 * for VpWriteProfileString. */
BOOL APIENTRY VpWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void *data, ULONG len);

/* Writes cKeys string values of one application as one change of the file: apszKeys[i]
 * gets apszTexts[i] (a null text deletes that key), and either every key is written or,
 * when the file cannot be written, none is (the file keeps all its old values, also after
 * a crash in the middle). A key named twice takes its last text. FALSE when app is null or
 * empty, a key name is null or empty, the arrays are null while cKeys is not 0, or the
 * profile's file is read-only, damaged or cannot be written; the file is then unchanged. */
BOOL APIENTRY VpWriteProfileStrings(HINI hini, PCSZ app, ULONG cKeys, const PCSZ *apszKeys, const PCSZ *apszTexts);

/* Writes cKeys binary values of one application as one change of the file, all or none as
 * for VpWriteProfileStrings: apszKeys[i] gets exactly acbData[i] bytes from apData[i] (a
 * null data pointer deletes that key). A string written so keeps its NUL only when the
 * length counts it. Failures as for VpWriteProfileStrings, and FALSE when apData or
 * acbData is null while cKeys is not 0. */
BOOL APIENTRY VpWriteProfileDataKeys(HINI hini, PCSZ app, ULONG cKeys, const PCSZ *apszKeys, const void *const *apData,
                                     const ULONG *acbData);

TVX_END_C

#endif
