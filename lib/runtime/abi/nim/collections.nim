## Collections of compiled programs: the runtime's kinds and deep freezing.
import "value"

proc isCollection*(v: AwkValue): bool = isCollectionValue(v)
proc freezeValueDeep*(v: AwkValue) = freezeValue(v)
