#pragma once

// The main window's function codes: every view change and every button action
// is one of them. Buttons carry them in their "func" property and the scripts
// pass them through the shell, so the numbers are fixed.
namespace KxFunc {
enum Code : int {
    MultiProduct = 0,      // several products side by side, on the chart page
    MultiPeriod = 1,       // several periods side by side; argument: the chart script's list
    QuoteList = 2,         // the quote list; argument: its 0-based page, or none
    KLine = 3,             // K-line chart; argument: market id, product code, chart kind
    TimeSharing = 4,       // time-sharing chart; argument: market id, product code
    Back = 5,              // the previous view
    UpdateCheck = 6,       // the update dialog; never part of the back history
    FirstMessageClass = 7, // FirstMessageClass + n: the message centre's class n
    LastMessageClass = 107,
    ShowTrading = 108, // the trading area; a visitor is offered the login instead
    MarketPage = 109,  // the exchange's market web page
};
} // namespace KxFunc
