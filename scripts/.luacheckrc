-- The chart scripts share one Lua 5.2 state: start files define globals that
-- later files and the program use.
std = "lua52"
max_line_length = 120
globals = {
    "class", "Size", "Point", "Rect", "Qt", "rgb", "Colors", "colorFor", "fmtNumber", "fmtAmount", "clamp",
    "textOf", "ctrlCall", "WidgetMeta", "ButtonMeta", "ChartMeta", "ScrollMeta", "ToolPanelMeta",
    "VectorMeta", "PixmapMeta", "Ctrl", "DrawTools", "makeWidget", "T", "DataPoolMeta", "currentPool",
    "merpAlive", "datapool", "FENSHI", "Chart", "QuoteList", "TrendWindow", "MainWindow", "TestWidget",
}
-- Handlers receive arguments they do not always need.
unused_args = false
