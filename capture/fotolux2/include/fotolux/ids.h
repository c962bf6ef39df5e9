// Resource, menu and control ids of the capture program, shared by its resource file, its
// code and its tests. A choice of the settings is kept as the id that selects it.
#pragma once

// The main dialog's resources (dialog, menu, accelerators, icon), its caption and help.
#define ID_FOTOLUX 256
#define IDS_CAPTION 600
#define IDH_TABLE 5000
#define IDH_SUBTABLE 5001

// Main dialog controls.
#define IDC_PATH 260
#define IDC_NAME 261
#define IDC_NBR 262
#define IDC_NBRFIELD 263
#define IDC_NBRSCROLL 264
#define IDC_FULL 265
#define IDC_PARTIAL 266
#define IDC_ACTIVE 267
#define IDC_BMP 270
#define IDC_PSEG 280
#define IDC_PSEGSCALE 281
#define IDC_PSEGSCROLL 282
#define IDC_PSEGINVERT 283
#define IDC_CLIP 290
#define IDC_PS 291
#define IDC_PSSCALE 292
#define IDC_PSFIT 293
#define IDC_PSSCROLL 294
#define IDC_PSPS 295
#define IDC_PSEPS 296
#define IDC_LANDSCAPE 297
#define IDC_PORTRAIT 298
#define IDC_PSBW 299
#define IDC_PSCOLOR 300
#define IDC_PSBOTH 301
#define IDC_MOUSETEXT 310
#define IDC_MOUSE 311
#define IDC_SOUNDTEXT 320
#define IDC_SOUND 321

// Product information.
#define IDD_ABOUT 330
#define IDB_ABOUT1 331
#define IDB_ABOUT2 332

// Bit count.
#define IDD_BITCOUNT 340
#define IDC_BITCOUNTTEXT 341
#define IDC_BIT1 342
#define IDC_BIT4 343
#define IDC_BIT8 344
#define IDC_BIT24 345
#define IDC_CONTINUE 346

// Menus.
#define IDM_GRABMENU 400
#define IDM_GRAB 401
#define IDM_STOP 402
#define IDM_EXIT 410
#define IDM_OPTIONS 500
#define IDM_DEFAULTS 501
#define IDM_DITHER 510
#define IDM_DSIZE4 511
#define IDM_DSIZE6 512
#define IDM_DSIZE8 513
#define IDM_DIAGONAL 520
#define IDM_DIAMOND 521
#define IDM_CIRCLE 522
#define IDM_SQUARE 523
#define IDM_PRIORITY 530
#define IDM_PRIOLOW 531
#define IDM_PRIONORMAL 532
#define IDM_PAPER 540
#define IDM_A4 541
#define IDM_LETTER 542
#define IDM_SAVEOPTS 590
#define IDM_LOADOPTS 591
#define IDM_HELPMENU 900
#define IDM_USINGHELP 901
#define IDM_GENERALHELP 902
#define IDM_KEYSHELP 903
#define IDM_HELPCONTENTS 904
#define IDM_LICENSE 905
#define IDM_ABOUT 910
