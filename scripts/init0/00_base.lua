-- Value classes the program constructs, the class helper and small utilities
-- shared by every chart script. Runs first: the other start files rely on it.

-- A class is a table that is its own metatable; instances look methods up in
-- it and, through base, in the base class (which may be one of the program's
-- widget metatables such as _G["widget.meta"]).
function class(base)
    local c = {}
    c.__index = c
    if base then
        setmetatable(c, { __index = base })
    end
    return c
end

-- Size and Point keep their numbers in [1] and [2]: the program fills those
-- after calling new() with no argument. The names w/h and x/y read them.
local function pairClass(first, second)
    local c = {}
    c.__index = function(t, k)
        if k == first then
            return rawget(t, 1)
        elseif k == second then
            return rawget(t, 2)
        end
        return c[k]
    end
    function c.new(list)
        local o = setmetatable({}, c)
        if type(list) == "table" then
            o[1] = tonumber(list[1]) or 0
            o[2] = tonumber(list[2]) or 0
        end
        return o
    end
    return c
end

Size = pairClass("w", "h") -- luacheck: ignore 131 (the program calls Size.new)
Point = pairClass("x", "y") -- luacheck: ignore 131 (the program calls Point.new)

-- Rectangles are read back by the program through the named fields x, y, w, h,
-- so those are the stored ones; [1]..[4] read them.
Rect = {}
local rectIndex = { "x", "y", "w", "h" }
Rect.__index = function(t, k)
    local name = rectIndex[k]
    if name then
        return rawget(t, name)
    end
    return Rect[k]
end

-- Rect.new{x, y, w, h} (the program's form) or Rect.new{x = , y = , w = , h = }.
function Rect.new(list)
    local o = setmetatable({ x = 0, y = 0, w = 0, h = 0 }, Rect)
    if type(list) == "table" then
        o.x = tonumber(list.x or list[1]) or 0
        o.y = tonumber(list.y or list[2]) or 0
        o.w = tonumber(list.w or list[3]) or 0
        o.h = tonumber(list.h or list[4]) or 0
    end
    return o
end

function Rect.make(x, y, w, h)
    return setmetatable({ x = x, y = y, w = w, h = h }, Rect)
end

-- Qt values the scripts pass as plain numbers.
Qt = {
    black = 2,
    white = 3,
    darkGray = 4,
    gray = 5,
    lightGray = 6,
    red = 7,
    green = 8,
    blue = 9,
    cyan = 10,
    magenta = 11,
    yellow = 12,
    AlignLeft = 0x1,
    AlignRight = 0x2,
    AlignHCenter = 0x4,
    AlignTop = 0x20,
    AlignBottom = 0x40,
    AlignVCenter = 0x80,
    AlignCenter = 0x84,
    DashLine = 2,
    DotLine = 3,
    Key_Escape = 0x01000000,
    Key_Return = 0x01000004,
    Key_Enter = 0x01000005,
    Key_Delete = 0x01000007,
    Key_Home = 0x01000010,
    Key_End = 0x01000011,
    Key_Left = 0x01000012,
    Key_Up = 0x01000013,
    Key_Right = 0x01000014,
    Key_Down = 0x01000015,
    Key_PageUp = 0x01000016,
    Key_PageDown = 0x01000017,
    ShiftModifier = 0x02000000,
    ControlModifier = 0x04000000,
    Horizontal = 1,
    Vertical = 2,
    Antialiasing = 1,
}

-- Colours of the dark trading theme: {r, g, b, a} tables as the program reads them.
function rgb(r, g, b, a)
    return { r = r, g = g, b = b, a = a or 255 }
end

Colors = {
    background = rgb(0, 0, 0),
    header = rgb(36, 36, 42),
    grid = rgb(70, 20, 20),
    frame = rgb(150, 30, 30),
    text = rgb(200, 200, 200),
    dim = rgb(130, 130, 130),
    up = rgb(255, 60, 60),
    down = rgb(0, 200, 80),
    flat = rgb(220, 220, 220),
    selection = rgb(40, 40, 90),
    focus = rgb(230, 190, 40),
    cross = rgb(220, 220, 220),
    tipBack = rgb(10, 10, 60, 230),
    ma = { rgb(255, 255, 255), rgb(255, 200, 0), rgb(230, 0, 230) },
    avg = rgb(255, 200, 0),
    price = rgb(255, 255, 255),
    code = rgb(240, 240, 100),
}

-- The colour of a value compared with a reference (up red, down green).
function colorFor(value, reference)
    if value == nil or reference == nil or reference == 0 or value == reference then
        return Colors.flat
    end
    return value > reference and Colors.up or Colors.down
end

-- A number written with the product's decimals; "--" for no value.
function fmtNumber(v, decimals)
    if v == nil or v ~= v then
        return "--"
    end
    return string.format("%." .. math.max(0, math.min(8, decimals or 2)) .. "f", v)
end

-- Large amounts shortened with the Chinese units (wan, yi) in GBK.
local WAN = "\205\242" -- GBK for the unit of 10^4
local YI = "\210\218" -- GBK for the unit of 10^8
function fmtAmount(v)
    if v == nil or v ~= v then
        return "--"
    end
    local a = math.abs(v)
    if a >= 1e8 then
        return string.format("%.2f", v / 1e8) .. YI
    elseif a >= 1e5 then
        return string.format("%.2f", v / 1e4) .. WAN
    end
    return string.format("%d", math.floor(v + 0.5))
end

function clamp(v, lo, hi)
    if v < lo then
        return lo
    elseif v > hi then
        return hi
    end
    return v
end

-- Text from the program may come back as a number or nothing.
function textOf(v)
    if v == nil then
        return ""
    end
    return tostring(v)
end

-- Widget kinds of the program.
WidgetMeta = _G["widget.meta"]
ButtonMeta = _G["btn.meta"]
ChartMeta = _G["gw.meta"]
ScrollMeta = _G["scrb.meta"]
ToolPanelMeta = _G["aa.meta"]
VectorMeta = _G["vector.meta"]
PixmapMeta = _G["pixmap.meta"]
Ctrl = _G["ctrl.meta"]
DrawTools = _G["aagd.meta"]

-- Makes obj (an instance table of a class chained to a widget kind) a widget
-- of that kind; returns obj.
function makeWidget(kind, obj, parent, hidden)
    return kind.new(obj, parent, hidden)
end

-- Calls a control function of "ctrl.meta"; nothing when the program does not
-- offer it.
function ctrlCall(name, ...)
    local f = Ctrl and Ctrl[name]
    if type(f) == "function" then
        return f(...)
    end
    return nil
end
