-- Developer panel: prints every market and product with its last quote.
local pool = currentPool()
for _, id in ipairs(pool:marketIds()) do
    print(string.format("market %d %s (%d products)", id, textOf(pool:market(id):__name()),
        pool:market(id):__count() or 0))
    for _, p in ipairs(pool:merps(id)) do
        local it = p:__iterator(6)
        print(string.format("  %s %s last %s close %s precision %s D1 bars %s", textOf(p:__code()), textOf(p:__name()),
            tostring(p:__lastprice()), tostring(p:__closeprice()), tostring(p:__precision()),
            tostring(it and it:__count() or 0)))
    end
end
