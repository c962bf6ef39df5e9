/* Resource, command and control ids of the planet viewer, shared by its resource source
 * and its code. */
#ifndef GLOBE_IDS_H
#define GLOBE_IDS_H

/* Frame resources (menu, accelerators, icon) and the About box. */
#define ID_GLOBE 102
#define IDD_ABOUT 100
#define IDD_OPTIONS 200

/* Menu items and commands. */
#define IDM_FILE 1
#define IDM_ABOUT 2
#define IDM_HELP 3
#define IDM_OPTIONS 4
#define IDM_EXIT 5
#define IDM_STATUS 6

/* Controls of the options dialog. */
#define IDC_TRIANGLES 201
#define IDC_MEMCURRENT 203
#define IDC_ONCE 204
#define IDC_EVERYCLICK 205
#define IDC_EVERY 206
#define IDC_ROTATE 207
#define IDC_SECONDS 208
#define IDC_DEPTH 209
#define IDC_FRAMES 210
#define IDC_OFFSCREEN 211
#define IDC_ROTSECONDS 212
#define IDC_DEGREES 214
#define IDC_NORTH 216
#define IDC_SOUTH 217
#define IDC_NORTHSIZE 218
#define IDC_SOUTHSIZE 220
#define IDC_MEMMAX 227
#define IDC_HELPBUTTON 260

/* Help panels. */
#define IDH_GENERAL 1
#define IDH_OPTIONS 2
#define IDH_DETAIL 201
#define IDH_GENERATE 202
#define IDH_INSETS 203
#define IDH_ROTATION 204
#define IDH_MEMORY 205

#endif
