// Resource, menu and control ids of the source browser, shared by its resource file, its
// code and its tests.
#pragma once

// Frame resources: the main frame's menu, accelerators and icon; the icon of the document
// and help frames; the help frame's accelerators.
#define ID_DOVUR 1
#define ID_DOCUMENT 2
#define ID_HELPKEYS 3

// Menu items and commands.
#define IDM_ALLOCATE 100
#define IDM_COMMAND 300
#define IDM_OPTIONS 400
#define IDM_TAB 401
#define IDM_STATEMENTNO 402
#define IDM_KEYWORD 403
#define IDM_INCLUDE 404
#define IDM_HELPMENU 500
#define IDM_ABOUT 501
#define IDM_HELP 502
#define IDM_FONT 600
#define IDM_COLOUR 700
#define IDM_WINDOW 800
#define IDM_CASCADE 801
#define IDM_TILE 802
#define IDM_CLOSEALL 803
#define IDM_TERMINATE 261  // F3: ends the program, or closes the help window

// Open dialog.
#define IDD_OPEN 101
#define IDC_OPENNAME 102
#define IDC_OPENDRIVE 103
#define IDC_OPENFILES 105
#define IDC_OPENDIRS 106
#define IDC_OPENENTER 109
#define IDC_OPENCANCEL 110
#define IDC_OPENOK 112

// Command dialog.
#define IDD_COMMAND 301
#define IDC_CMDENTRY 302
#define IDC_CMDENTER 303
#define IDC_CMDCANCEL 304

// Font dialog.
#define IDD_FONT 601
#define IDC_FONTFACES 602
#define IDC_FONTSIZES 603
#define IDC_FONTBOLD 604
#define IDC_FONTITALIC 605
#define IDC_FONTWIDTH 606
#define IDC_FONTHEIGHT 607
#define IDC_FONTENTER 608
#define IDC_FONTCANCEL 609

// Colour dialog.
#define IDD_COLOUR 701
#define IDC_COLELEMENTS 702
#define IDC_COLNAMES 703
#define IDC_COLENTER 704
#define IDC_COLCANCEL 705
