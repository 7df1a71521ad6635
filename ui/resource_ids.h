// Resource and control ids of the program's dialogs, icon and strings.
#pragma once

// Dialog templates
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_KESTREL_DIALOG = 102;
constexpr int IDD_DLG_XMODEM_PRGRS = 103;
constexpr int IDD_DLG_WAIT_MSG = 104;

// Icon and strings
constexpr int IDR_MAINFRAME = 128;
constexpr int IDS_ABOUTBOX = 101;

// The About item of the system menu
constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Main dialog
constexpr int IDC_BTN_UPDATE_OS = 1000;
constexpr int IDC_BTN_CHECK_VER = 3;
constexpr int IDC_CMB_PORT = 1013;

// Wait notice
constexpr int IDC_STC_WAIT_MSG = 1002;

// Progress dialog
constexpr int IDC_EDT_FILE_NAME = 1004;
constexpr int IDC_STC_BYTES = 1005;
constexpr int IDC_EDT_BYTES = 1006;
constexpr int IDC_STC_BLOCKS = 1007;
constexpr int IDC_EDT_BLOCKS = 1008;
constexpr int IDC_EDT_RESEND = 1009;
constexpr int IDC_PRG_XMODEM = 1010;
constexpr int IDC_STC_RESEND = 1011;
