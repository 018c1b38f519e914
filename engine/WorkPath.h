// The document's work path as a list of cubic segments.
#ifndef TESSERLACE_ENGINE_WORKPATH_H
#define TESSERLACE_ENGINE_WORKPATH_H

struct PathSegment;
extern PathSegment* _headSegment;

// Reads the work path again from the host.
void IsPathExist();

#endif
