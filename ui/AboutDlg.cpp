/*
 * Ties a dialog class to the IDD_ABOUTBOX template, leaving everything else to CDialogEx.
 */
#include "ui/AboutDlg.h"

#include "ui/resource_ids.h"

using namespace platform;

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialogEx::DoDataExchange(pDX); }
