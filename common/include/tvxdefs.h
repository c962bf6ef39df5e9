/* Base types of the Tarvex platform as the system's code uses them: integer types with
 * fixed widths, 32-bit handles, message parameters and the kernel's error numbers.
 * C-compatible so that every library's public header can include it. */
#ifndef TVXDEFS_H
#define TVXDEFS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TVX_EXTERN_C extern "C"
#define TVX_BEGIN_C extern "C" {
#define TVX_END_C }
#else
#define TVX_EXTERN_C
#define TVX_BEGIN_C
#define TVX_END_C
#endif

/* Calling-convention and linkage markers: on this platform every export is a plain C
 * function; the markers keep declarations readable. */
#define APIENTRY
#define EXPENTRY
#define APIENTRY16

typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint16_t USHORT;
typedef int16_t SHORT;
typedef uint8_t UCHAR;
typedef uint8_t BYTE;
typedef char CHAR;
typedef uint32_t BOOL;
typedef void VOID;

typedef ULONG *PULONG;
typedef LONG *PLONG;
typedef USHORT *PUSHORT;
typedef SHORT *PSHORT;
typedef UCHAR *PUCHAR;
typedef BYTE *PBYTE;
typedef CHAR *PCHAR;
typedef CHAR *PSZ;
typedef const CHAR *PCSZ;
typedef BOOL *PBOOL;
typedef void *PVOID;

typedef ULONG APIRET;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULLHANDLE
#define NULLHANDLE 0u
#endif

/* Handles are 32-bit ids that the layer looks up in its tables and checks on every use. */
typedef ULONG LHANDLE;
typedef LHANDLE HFILE;    /* open file or device */
typedef LHANDLE HDIR;     /* directory search */
typedef LHANDLE HMODULE;  /* loaded module */
typedef LHANDLE HEV;      /* event semaphore */
typedef LHANDLE HMTX;     /* mutex semaphore */
typedef LHANDLE HQUEUE;   /* named queue */
typedef LHANDLE HINI;     /* profile */
typedef LHANDLE HAB;      /* anchor block */
typedef LHANDLE HMQ;      /* message queue */
typedef LHANDLE HWND;     /* window */
typedef LHANDLE HPS;      /* presentation space */
typedef LHANDLE HDC;      /* device context */
typedef LHANDLE HBITMAP;  /* bitmap */
typedef LHANDLE HPOINTER; /* pointer or icon */
typedef LHANDLE HACCEL;   /* accelerator table */
typedef LHANDLE HMF;      /* metafile */
typedef LHANDLE HSWITCH;  /* switch-list entry */
typedef LHANDLE HAPP;     /* started application */
typedef LHANDLE HOBJECT;  /* desktop object */
typedef LHANDLE HPAL;     /* palette */
typedef ULONG PID;        /* process id */
typedef ULONG TID;        /* thread id: small numbers within the process, 1 = main */

/* Message parameters and results are pointer-sized. */
typedef void *MPARAM;
typedef void *MRESULT;
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(void *)(p))
#define MPFROMLONG(l) ((MPARAM)(intptr_t)(LONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(intptr_t)(USHORT)(s))
#define MPFROM2SHORT(lo, hi) ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(lo)) | (((ULONG)(USHORT)(hi)) << 16)))
#define LONGFROMMP(mp) ((LONG)(intptr_t)(mp))
#define ULONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
#define SHORT2FROMMP(mp) ((USHORT)((uintptr_t)(mp) >> 16))
#define PVOIDFROMMP(mp) ((void *)(mp))
#define MRFROMLONG(l) ((MRESULT)(intptr_t)(LONG)(l))
#define MRFROMP(p) ((MRESULT)(void *)(p))
#define LONGFROMMR(mr) ((LONG)(intptr_t)(mr))

#define MAKEULONG(lo, hi) ((ULONG)(((USHORT)(lo)) | ((ULONG)((USHORT)(hi))) << 16))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)&0xFFFF))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l) >> 16) & 0xFFFF))

/* Kernel error numbers. */
#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_ACCESS 12
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_DRIVE 15
#define ERROR_CURRENT_DIRECTORY 16
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_SEEK 25
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_HANDLE_EOF 38
#define ERROR_NOT_SUPPORTED 50
#define ERROR_FILE_EXISTS 80
#define ERROR_CANNOT_MAKE 82
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95
#define ERROR_TOO_MANY_SEMAPHORES 100
#define ERROR_SEM_IS_SET 102
#define ERROR_TOO_MANY_SEM_REQUESTS 103
#define ERROR_SEM_OWNER_DIED 105
#define ERROR_DISK_FULL 112
#define ERROR_OPEN_FAILED 110
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_WAIT_NO_CHILDREN 128
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_PATH_BUSY 148
#define ERROR_INVALID_ORDINAL 182
#define ERROR_ALREADY_EXISTS 183
#define ERROR_ENVVAR_NOT_FOUND 203
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_META_EXPANSION_TOO_LONG 208
#define ERROR_INVALID_EA_NAME 254
#define ERROR_EA_LIST_INCONSISTENT 255
#define ERROR_EAS_DIDNT_FIT 275
#define ERROR_EA_FILE_CORRUPT 276
#define ERROR_NOT_OWNER 288
#define ERROR_TIMEOUT 640
#define ERROR_QUE_NAME_NOT_EXIST 343
#define ERROR_QUE_DUPLICATE 332
#define ERROR_QUE_EMPTY 342
#define ERROR_QUE_INVALID_HANDLE 337
#define ERROR_QUE_NO_MEMORY 333
#define ERROR_DUPLICATE_NAME 285
#define ERROR_INVALID_ADDRESS 487
#define ERROR_SEM_NOT_FOUND 187
#define ERROR_INVALID_CATEGORY 117
#define ERROR_BAD_FORMAT 11
#define ERROR_CRITICAL 0xFFFF

/* Longest path the platform accepts, without the terminating NUL. */
#define CCHMAXPATH 260
#define CCHMAXPATHCOMP 256
#define TVX_MAX_PATH_CHARS 259

#endif
