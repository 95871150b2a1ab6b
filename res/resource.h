// Resource ids of drosmel, one header for the .rc and the code, grouped by kind.
#pragma once

// Dialog templates
#define IDD_ABOUT               100
#define IDD_WATCH_MAIN          102
#define IDD_SETTINGS            132

// Strings
#define IDS_ABOUT_MENU          101   // "Inf&o \xFC" "ber drosmel..." (code page 1252)
#define IDS_COL_DATETIME        102
#define IDS_COL_JOBFILE         103
#define IDS_COL_KEY_MODULE      104
#define IDS_COL_MESSAGE         105
#define IDS_COL_VOICEFILE       106
#define IDS_COL_REFERENCE       107
#define IDS_NO_VALID_ALARMKEY   109
#define IDS_MAIN_TITLE          110   // "Kelbrin Alarm Watchdir"
#define IDS_COL_TYPE            111
#define IDS_TYPE_ALARM          112
#define IDS_TYPE_QRO            113
#define IDS_TYPE_LUM            114
#define IDS_TYPE_PHP            115
#define IDS_WATCH_DIR_CONFLICT  116   // "%s" the watch directory, "%s" the role of the other one
#define IDS_SETTINGS_NOT_WRITTEN 117  // "%s" the settings file, "%lu" the error
#define IDS_WATCH_DIR_MISSING   118   // "%s" the watch directory
#define IDS_STANDBY             119   // "%s" who works it, "%s" the watch directory
#define IDS_STANDBY_SILENT      120   // "%s" when last seen, "%s" who holds it, "%s" the watch directory
#define IDS_NO_LOCK             121   // "%lu" the error, "%s" the watch directory
#define IDS_LOCK_WAITING        122   // "%lu" the error, "%s" the watch directory
#define IDS_LOCK_LOST           123   // "%lu" the error, "%s" the watch directory
#define IDS_HANDED_OVER         124   // "%s" the watch directory
#define IDS_WATCHER_STUCK       125   // "%lu" seconds, "%s" the step, "%s" the watch directory

// Icons and bitmaps
#define IDI_APP                 128
#define IDI_STATUS_ERROR        130   // white cross on a red disc
#define IDI_STATUS_DONE         131   // green tick
#define IDI_EXIT                133   // monitor
#define IDI_SHOW_LOG            134   // sheet of paper with a pen
#define IDI_SETTINGS            135   // window with a gear wheel
#define IDB_LOGO                136   // 85 x 41, 16 colours

// Controls
#define IDC_JOB_LIST            1000
#define IDC_SETTINGS            1001
#define IDC_WATCH_DIR           1002
#define IDC_WATCH_FILE          1003
#define IDC_DONE_DIR            1004
#define IDC_ERROR_DIR           1005
#define IDC_WATCH_TIMEOUT       1006
#define IDC_SHOW_MAX_ITEMS      1007  // the Settings edit; on the main window 1007 is Show Logfile
#define IDC_SHOW_LOGFILE        1007
#define IDC_LOGO                1008
#define IDC_JOB_EXAMPLE         1009
#define IDC_JOB_FRAME           1010  // the job list's frame, whose caption tells the watch folder's state

// System menu
#define IDM_ABOUTBOX            0x0010
