-- The developer panel's test window: a quote list of the first market in a
-- top-level window of its own.

TestWidget = class(WidgetMeta)

function TestWidget.new()
    local self = setmetatable({}, TestWidget)
    makeWidget(WidgetMeta, self, nil, true)
    self.page = 1
    self.list = QuoteList.create(self, self)
    self:__settitle("TestWidget")
    self:__setgeometry(Rect.make(100, 100, 900, 500))
    self.list:reload()
    self:__show()
    return self
end

function TestWidget:onResize(size)
    self.list:__setgeometry(Rect.make(0, 0, size[1], size[2]))
end
