#pragma once
// A port's random area generator as the engine uses it: prepared when the port starts, then
// asked for a rewritten copy of the data before sends and editor replies. The generator itself
// lives with the editors; a front end hands one to the router per port.

#include "platform/types.h"

#include <chrono>
#include <memory>

namespace quellmar {

class RandomRewriter
{
public:
    virtual ~RandomRewriter() = default;
    // The port's random area records and how often values change (0 = at every rewrite).
    virtual void Prepare(const ByteBuffer& areas, std::chrono::seconds period) = 0;
    // A copy of `data` with the random areas written. Called from the command thread and from
    // the port's worker, possibly at once.
    virtual ByteBuffer Apply(const ByteBuffer& data) = 0;
};

// Adapts any generator with the same two operations, such as the editor's
// RandomAreaGenerator: std::make_shared<GeneratorRewriter<RandomAreaGenerator>>().
template <typename Generator> class GeneratorRewriter final : public RandomRewriter
{
public:
    template <typename... Args>
    explicit GeneratorRewriter(Args&&... args) : m_generator(std::forward<Args>(args)...)
    {}
    void Prepare(const ByteBuffer& areas, std::chrono::seconds period) override
    {
        m_generator.Prepare(areas, period);
    }
    ByteBuffer Apply(const ByteBuffer& data) override { return m_generator.Apply(data); }
    Generator& generator() { return m_generator; }

private:
    Generator m_generator;
};

} // namespace quellmar
