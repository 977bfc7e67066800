// Placeholder: the start sequence and the iteration driver come with the run work.
#include "view/lattice_view.h"

void CLatticeView::OnCalcStart()
{
    m_nState = STATE_COMPUTING;
    m_nState = STATE_FINISHED;
}
int CLatticeView::IterateEigenstates() { return 0; }
